#ifndef PLATEIMAGEMAP_H
#define PLATEIMAGEMAP_H

// Which images cover each plate, as the region search needs it: every image
// path is held once and numbered, and each plate keeps the numbers of its
// images as a bitset. A plate of a project with a thousand half-body images
// costs some 200 bytes instead of the 48 kB of its list text.
//
// The images of a plate come back in the order of its ImageList text. Images
// are numbered in recording order, so for lists written by Add images that
// order is the ascending one of the numbers; a list that does not follow it
// (a file written otherwise) keeps its own order besides the bits.
//
// The map is a handle to shared data: copies are cheap, and a change made
// while another copy is alive leaves that copy as it was.

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

class PlateImageMap
{
public:
    PlateImageMap();

    // The map of plate number -> ImageList text.
    static PlateImageMap fromLists(const QMap<int, QString>& imageLists);

    // The number of `path`, given the next free one when the map does not
    // know it yet. Numbering the recorded images first, in recording order,
    // is what keeps the lists' own order out of the map.
    int imageNumber(const QString& path);

    // A plate row's ImageList text ("NULL" or each path followed by ","),
    // replacing what the map held for that plate.
    void setPlateList(int plate, const QString& imageList);

    // A further row of the same plate (files written elsewhere may hold
    // more than one): its images are added after those the plate has.
    void appendPlateList(int plate, const QString& imageList);

    // An image recorded by Add images: appended to the lists of those of
    // `plates` the map has (the file changes no other plate either).
    void addImage(const QString& path, const QVector<int>& plates);

    // The images covering any of `plates`: in the order of the plates and,
    // within a plate, of its list, each image once. Plates the map lacks and
    // "NULL" lists give nothing.
    QStringList imagesCovering(const QVector<int>& plates) const;

    bool hasPlate(int plate) const;
    int plateCount() const;
    int imageCount() const;
    // Heap bytes the map holds, counted from its containers' sizes and
    // capacities (allocator overhead not included).
    std::size_t countedBytes() const;

private:
    struct Plate
    {
        // Bit n of word n / 64 is set when image n is in the list; the last
        // word, when there is one, is never 0.
        std::vector<quint64> images;
        // The images in list order, kept only when that order is not the
        // ascending one.
        std::vector<int> listOrder;
    };
    struct Data
    {
        QVector<QString> paths;
        QHash<QString, int> numbers;
        QHash<int, Plate> plates;
        // Neighbouring plates are seen by much the same images, so their
        // lists run alike: the image that followed each image in the last
        // list read, and the first image of that list, are tried before the
        // path is hashed.
        std::vector<int> followers;
        int firstInList = -1;

        // Gives `path` the next number.
        int appendPath(const QString& path);
    };

    Data& writable();
    static void append(Plate& plate, int image);
    // The number of a list's path that follows the image `previous` (-1 for
    // a list's first path); `data` is this map's, already writable.
    static int numberInList(Data& data, const QStringRef& path, int previous);

    std::shared_ptr<Data> d;
};

#endif
