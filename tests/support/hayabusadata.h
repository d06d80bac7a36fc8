#ifndef HAYABUSADATA_H
#define HAYABUSADATA_H

// The Hayabusa / Itokawa data set under the shared data folder: where its
// files lie and which of its kernels load together. Paths are relative to the
// folder QUILL_SHARED_DATA names; dataPath() makes them whole. Kept free of Qt
// and of the toolkit so that tests and benchmarks alike can include it.

#include <initializer_list>
#include <string>
#include <vector>

namespace hayabusa {

inline std::string dataPath(const char* relative) { return std::string(QUILL_SHARED_DATA) + "/" + relative; }

// Generic kernels.
constexpr const char* lsk = "generic/naif0012.tls";
constexpr const char* pck = "generic/pck00010.tpc";
constexpr const char* de405s = "generic/de405s.bsp";
constexpr const char* phobosDsk = "generic/phobos_lores.bds";

// Hayabusa clock, frames and Itokawa's body constants.
constexpr const char* sclk = "hayabusa/sclk/hayabusa.tsc";
constexpr const char* hpFk = "hayabusa/fk/hayabusa_hp.tf";
constexpr const char* itokawaFk = "hayabusa/fk/itokawa_fixed.tf";
constexpr const char* itokawaPck = "hayabusa/pck/itokawa_gaskell_n3.tpc";

// Instruments; the addenda hold what the IKs leave out (NIRS's focal length).
constexpr const char* amicaIk = "hayabusa/ik/amica31.ti";
constexpr const char* amicaAddendum = "hayabusa/ik/amicaAddendum002.ti";
constexpr const char* nirsIk = "hayabusa/ik/nirs10.ti";
constexpr const char* nirsAddendum = "hayabusa/ik/nirsAddendum002.ti";

// The two slices of each image: AMICA st_2458542208_v and NIRS 2392975548_lvl3_0.
constexpr const char* amicaSpk0 = "hayabusa/spk/st_2458542208_v.ale_0.bsp";
constexpr const char* amicaSpk1 = "hayabusa/spk/st_2458542208_v.ale_1.bsp";
constexpr const char* nirsSpk0 = "hayabusa/spk/2392975548_lvl3_0.ale_0.bsp";
constexpr const char* nirsSpk1 = "hayabusa/spk/2392975548_lvl3_0.ale_1.bsp";
constexpr const char* amicaCk0 = "hayabusa/ck/st_2458542208_v_hayabusa_itokawarendezvous_v02n_0_sliced_-130000.bc";
constexpr const char* amicaCk1 = "hayabusa/ck/st_2458542208_v_hayabusa_itokawarendezvous_v02n_1_sliced_-130000.bc";
constexpr const char* nirsCk0 = "hayabusa/ck/2392975548_lvl3_0_hayabusa_itokawarendezvous_v02n_0_sliced_-130000.bc";
constexpr const char* nirsCk1 = "hayabusa/ck/2392975548_lvl3_0_hayabusa_itokawarendezvous_v02n_1_sliced_-130000.bc";

// The Itokawa shape model in its three forms.
constexpr const char* itokawaObj = "shapes/itokawa_64q.obj";
constexpr const char* itokawaMtl = "shapes/itokawa_64q.mtl";
constexpr const char* itokawaDsk = "shapes/itokawa_64q.bds";

using KernelList = std::vector<const char*>;

// The lists joined in order.
inline KernelList join(std::initializer_list<KernelList> lists)
{
    KernelList all;
    for (const KernelList& list : lists)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

// What every Hayabusa epoch needs before its slices: time, Hayabusa's frames,
// Itokawa, and de405s.bsp for the Earth that HAYABUSA_HP is built on (the
// slices hold no Earth).
inline KernelList baseKernels() { return {lsk, pck, de405s, sclk, hpFk, itokawaFk, itokawaPck}; }

// Position and attitude of each image's windows.
inline KernelList amicaSlices() { return {amicaSpk0, amicaSpk1, amicaCk0, amicaCk1}; }
inline KernelList nirsSlices() { return {nirsSpk0, nirsSpk1, nirsCk0, nirsCk1}; }

// The complete data set of the two images with both cameras' IKs.
inline KernelList bothImages() { return join({baseKernels(), {amicaIk, nirsIk}, amicaSlices(), nirsSlices()}); }

} // namespace hayabusa

#endif
