#ifndef RECORDEDIMAGES_H
#define RECORDEDIMAGES_H

#include <benchmark/benchmark.h>

// The numbers of images recorded in the databases the region search and the
// database window are measured on, so that their figures compare.
constexpr int recordedImageCounts[] = {200, 500, 1000};

inline void recordedImages(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"images"});
    for (int images : recordedImageCounts)
        b->Arg(images);
}

#endif
