// Declarations of the CSPICE calls this application makes.
//
// The toolkit is linked as a shared library that ships without C headers, so
// the types and prototypes are declared here from the public API reference.
// Only what the application (and its tests and tools) call is declared.
#ifndef QUILLNOVA2_SPICETOOLKIT_H
#define QUILLNOVA2_SPICETOOLKIT_H

extern "C" {

// Every typedef here must match the widths the shared library was built with: a SpiceInt of
// another size would misplace every later argument and every field of the structs below, which the
// toolkit reads by address.
typedef double SpiceDouble;
typedef int SpiceInt;
// SpiceBoolean is an int, not bool, so a SpiceBoolean* argument needs an int variable; a bool
// variable cannot stand in for it.
typedef int SpiceBoolean;
typedef char SpiceChar;
// The Const types mark the arguments the toolkit only reads; extern "C" names carry no types, so
// const changes only what callers may pass.
typedef const double ConstSpiceDouble;
typedef const int ConstSpiceInt;
typedef const char ConstSpiceChar;
typedef const int ConstSpiceBoolean;

#ifndef SPICETRUE
// Defined only when no earlier header has, so any other definition must agree; Cell sets a new
// cell's isSet with these.
#define SPICETRUE 1
#define SPICEFALSE 0
#endif

// The values are the toolkit's own codes for a cell's dtype, and Cell passes one straight through,
// so renumbering them would hand the toolkit the wrong kind of cell.
enum SpiceCellDataType { SPICE_CHR = 0, SPICE_DP = 1, SPICE_INT = 2, SPICE_TIME = 3, SPICE_BOOL = 4 };

// Control area of a cell or window; the storage behind `base` holds
// SPICE_CELL_CTRLSZ control elements followed by `size` data elements.
typedef struct {
    // The fields' order and count must match the toolkit's, which works on this struct in place;
    // Cell fills it positionally in exactly this order.
    SpiceInt dtype;
    // The string length of each element of a character cell; Cell always passes 0, so it serves
    // numeric cells only.
    SpiceInt length;
    // Room in data elements, not counting the control area: for Cell<double>(SPICE_DP, 100) size
    // is 100 and the storage holds 106 doubles.
    SpiceInt size;
    // Elements in use. Coverage calls add to it, so a cell reused for a second body or file must
    // first be emptied with scard_c(0, ...).
    SpiceInt card;
    SpiceBoolean isSet;
    SpiceBoolean adjust;
    // Cell leaves this false, so the toolkit sets up the control area behind base on the cell's
    // first use.
    SpiceBoolean init;
    // base points at the whole storage and data SPICE_CELL_CTRLSZ elements further on; both must
    // stay inside one block that lives as long as the cell is used.
    void* base;
    void* data;
} SpiceCell;

// The six control elements are of the cell's own type: six doubles ahead of a double cell's data,
// six ints ahead of an integer cell's.
enum { SPICE_CELL_CTRLSZ = 6 };

// Handle of one DLA segment (a DSK segment inside a DAS file).
typedef struct {
    // dlabfs_c fills this and the dsk*02_c calls take it back by address; openDsk stores it and
    // passes it on without reading a field, so the eight fields need only keep the toolkit's
    // layout.
    SpiceInt bwdptr;
    SpiceInt fwdptr;
    SpiceInt ibase;
    SpiceInt isize;
    SpiceInt dbase;
    SpiceInt dsize;
    SpiceInt cbase;
    SpiceInt csize;
} SpiceDLADescr;

// Labels of a DSK segment: surface and centre ids, data class and type,
// frame, coordinate system with its parameters, coordinate bounds and the
// time span.
typedef struct {
    SpiceInt surfce;
    SpiceInt center;
    SpiceInt dclass;
    SpiceInt dtype;
    SpiceInt frmcde;
    // corsys tells how the bounds co1min to co3max are to be read, and corpar holds the parameters
    // that system uses.
    SpiceInt corsys;
    SpiceDouble corpar[10];
    SpiceDouble co1min;
    SpiceDouble co1max;
    SpiceDouble co2min;
    SpiceDouble co2max;
    SpiceDouble co3min;
    SpiceDouble co3max;
    // start and stop are ephemeris times, TDB seconds past J2000.
    SpiceDouble start;
    SpiceDouble stop;
} SpiceDSKDescr;

// Error handling
void erract_c(ConstSpiceChar* op, SpiceInt lenout, SpiceChar* action);
// quietToolkit calls erract_c and errprt_c with "SET" and lenout 0: with "SET" the last argument
// is only read, which is why a const_cast of a string literal is passed there.
void errprt_c(ConstSpiceChar* op, SpiceInt lenout, SpiceChar* list);
// With "GET", lenout is the room of device, terminator included.
void errdev_c(ConstSpiceChar* op, SpiceInt lenout, SpiceChar* device);
// A failure is sticky: failed_c stays true, and most later calls return at once, until reset_c;
// this is why takeFailure and poolStrings test it after each call and clear it afterwards.
SpiceBoolean failed_c(void);
// takeFailure reads the message with getmsg_c before calling this, so the text is taken while the
// failure still stands.
void reset_c(void);
// lenout is the room of msg with its terminator; shortMessage passes 64, more than the 25
// characters a short message holds.
void getmsg_c(ConstSpiceChar* option, SpiceInt lenout, SpiceChar* msg);

// Kernels and the kernel pool
void furnsh_c(ConstSpiceChar* file);
// kclear_c unloads every kernel and also empties the pool.
void unload_c(ConstSpiceChar* file);
void kclear_c(void);
// kind is a list such as "SPK", "TEXT" or "ALL"; kdata_c's which runs from 0 to the count ktotal_c
// gives minus one, and each *len is the room of its output, terminator included.
void ktotal_c(ConstSpiceChar* kind, SpiceInt* count);
void kdata_c(SpiceInt which, ConstSpiceChar* kind, SpiceInt fillen, SpiceInt typlen, SpiceInt srclen,
             SpiceChar* file, SpiceChar* filtyp, SpiceChar* srcfil, SpiceInt* handle, SpiceBoolean* found);
// found is false for a file that is not loaded, and the outputs are then not to be read.
void kinfo_c(ConstSpiceChar* file, SpiceInt typlen, SpiceInt srclen, SpiceChar* filtyp, SpiceChar* srcfil,
             SpiceInt* handle, SpiceBoolean* found);
// arclen and typlen are the rooms of arch and type. probeFile accepts arch "DAF" with type SPK, CK
// or PCK, and isLeapseconds type "LSK"; a file it cannot read sets a failure, which both callers
// test before using the outputs.
void getfat_c(ConstSpiceChar* file, SpiceInt arclen, SpiceInt typlen, SpiceChar* arch, SpiceChar* type);

// DAF files (SPK, CK, binary PCK) opened for reading
void dafopr_c(ConstSpiceChar* fname, SpiceInt* handle);
// nd and ni size every summary in the file: nd doubles, then ni integers packed two to a double,
// so an SPK's nd 2 and ni 6 make 2 + 3 = 5 doubles, the descr[5] taken below.
void dafhsf_c(SpiceInt handle, SpiceInt* nd, SpiceInt* ni);
void dafcls_c(SpiceInt handle);
// Starts a forward search; daffna_c, dafgs_c and dafrs_c act on the search begun most recently, so
// two files cannot be walked interleaved with these calls alone.
void dafbfs_c(SpiceInt handle);
// found false ends the chain, or the search failed, which failed_c tells; dafgs_c is to follow
// only a found of true.
void daffna_c(SpiceBoolean* found);
// sum needs room for the whole summary, nd + (ni + 1) / 2 doubles.
void dafgs_c(SpiceDouble sum[]);
// For an SPK, ic[4] and ic[5] are the segment's first and last data addresses, the range dafgda_c
// reads.
void dafus_c(ConstSpiceDouble sum[], SpiceInt nd, SpiceInt ni, SpiceDouble dc[], SpiceInt ic[]);
void dafbbs_c(SpiceInt handle);
// dafbbs_c starts after the last summary and each daffpa_c steps to the one before it, walking the
// chain in reverse.
void daffpa_c(SpiceBoolean* found);
// lenout is the room of ifname; fward and bward are the first and last summary records, the ends
// the two searches start from.
void dafrfr_c(SpiceInt handle, SpiceInt lenout, SpiceInt* nd, SpiceInt* ni, SpiceChar* ifname, SpiceInt* fward,
              SpiceInt* bward, SpiceInt* free);
// Addresses count from 1 and the range is inclusive, so data needs eaddr - baddr + 1 doubles:
// addresses 101 to 200 take 100.
void dafgda_c(SpiceInt handle, SpiceInt baddr, SpiceInt eaddr, SpiceDouble* data);
void dafgsr_c(SpiceInt handle, SpiceInt recno, SpiceInt begin, SpiceInt end, SpiceDouble* data, SpiceBoolean* found);
// ... and opened for writing, to replace a segment's summary (the tests'
// damaged copies).
void dafopw_c(ConstSpiceChar* fname, SpiceInt* handle);
// dafps_c packs dc and ic into a summary, and dafrs_c writes it over the one the current search
// last found, so it must follow daffna_c or daffpa_c on a file opened with dafopw_c.
void dafps_c(SpiceInt nd, SpiceInt ni, ConstSpiceDouble dc[], ConstSpiceInt ic[], SpiceDouble sum[]);
void dafrs_c(ConstSpiceDouble sum[]);
// start counts from 0 and room bounds how many values come back in n; found is false when the
// variable is absent or holds strings.
void gdpool_c(ConstSpiceChar* name, SpiceInt start, SpiceInt room, SpiceInt* n, SpiceDouble* values,
              SpiceBoolean* found);
void gipool_c(ConstSpiceChar* name, SpiceInt start, SpiceInt room, SpiceInt* n, SpiceInt* ivals,
              SpiceBoolean* found);
// cvals is room strings of lenout characters each, terminator included, laid end to end.
void gcpool_c(ConstSpiceChar* name, SpiceInt start, SpiceInt room, SpiceInt lenout, SpiceInt* n, void* cvals,
              SpiceBoolean* found);
// type receives 'C' for strings or 'N' for numbers.
void dtpool_c(ConstSpiceChar* name, SpiceBoolean* found, SpiceInt* n, SpiceChar type[1]);
void pdpool_c(ConstSpiceChar* name, SpiceInt n, ConstSpiceDouble* dvals);
void pipool_c(ConstSpiceChar* name, SpiceInt n, ConstSpiceInt* ivals);
void pcpool_c(ConstSpiceChar* name, SpiceInt n, SpiceInt lenvals, const void* cvals);
// Loads a text kernel's assignments without acting on KERNELS_TO_LOAD as furnsh_c would, which is
// why probeTextKernel reads that variable back and reads each named file itself.
void ldpool_c(ConstSpiceChar* filename);
// probeFile and probeTextKernel call this around each read, so one kernel's variables never meet
// the next one's.
void clpool_c(void);

// Cells and windows
SpiceInt card_c(SpiceCell* cell);
// scard_c(0, ...) empties a cell for reuse without touching its room.
void scard_c(SpiceInt card, SpiceCell* cell);
// The size set cannot exceed the storage behind data, which for Cell is the room it was made with.
void ssize_c(SpiceInt size, SpiceCell* cell);
// Merges [left, right] with any interval it overlaps; a window of room 200 holds 100 intervals.
void wninsd_c(SpiceDouble left, SpiceDouble right, SpiceCell* window);
SpiceInt wncard_c(SpiceCell* window);
// n counts from 0 and must be below what wncard_c gives.
void wnfetd_c(SpiceCell* window, SpiceInt n, SpiceDouble* left, SpiceDouble* right);

// Ephemerides and coverage
void spkpos_c(ConstSpiceChar* targ, SpiceDouble et, ConstSpiceChar* ref, ConstSpiceChar* abcorr,
              ConstSpiceChar* obs, SpiceDouble ptarg[3], SpiceDouble* lt);
// Both search every loaded SPK; position is in km, velocity in km/s, and lt is the one-way light
// time in seconds.
void spkezr_c(ConstSpiceChar* targ, SpiceDouble et, ConstSpiceChar* ref, ConstSpiceChar* abcorr,
              ConstSpiceChar* obs, SpiceDouble starg[6], SpiceDouble* lt);
// ids is a SPICE_INT cell the file's ids are added to; ckobj_c and pckfrm_c fill theirs the same
// way.
void spkobj_c(ConstSpiceChar* spkfnm, SpiceCell* ids);
// The body's coverage is united with what cover already holds.
void spkcov_c(ConstSpiceChar* spkfnm, SpiceInt idcode, SpiceCell* cover);
void ckobj_c(ConstSpiceChar* ckfnm, SpiceCell* ids);
// level is "SEGMENT" or "INTERVAL", tol is in ticks, and timsys is "SCLK" or "TDB"; the result is
// added to cover as with spkcov_c.
void ckcov_c(ConstSpiceChar* ckfnm, SpiceInt idcode, SpiceBoolean needav, ConstSpiceChar* level, SpiceDouble tol,
             ConstSpiceChar* timsys, SpiceCell* cover);
// Evaluates the one segment its handle and summary name, giving the state relative to *center in
// frame *ref.
void spkpvn_c(SpiceInt handle, ConstSpiceDouble descr[5], SpiceDouble et, SpiceInt* ref, SpiceDouble state[6],
              SpiceInt* center);
void cklpf_c(ConstSpiceChar* fname, SpiceInt* handle);
void ckupf_c(SpiceInt handle);
// sclkdp and tol are encoded clock ticks; with found false no pointing lay within tol and cmat is
// not to be read.
void ckgp_c(SpiceInt inst, SpiceDouble sclkdp, SpiceDouble tol, ConstSpiceChar* ref, SpiceDouble cmat[3][3],
            SpiceDouble* clkout, SpiceBoolean* found);
// The toolkit's pointing from one CK segment, given by its handle and
// descriptor, without the search over the loaded files that ckgp_c makes
// (SPICELIB's CKPFS; the toolkit has no _c wrapper of it, so it is called
// as compiled: every argument by address, its integers and logicals the
// size of SpiceInt, and `cmat` in column order, the transpose of a C
// matrix). `needav` and `found` are SpiceBoolean values.
int ckpfs_(SpiceInt* handle, SpiceDouble descr[5], SpiceDouble* sclkdp, SpiceDouble* tol, SpiceBoolean* needav,
           SpiceDouble cmat[9], SpiceDouble av[3], SpiceDouble* clkout, SpiceBoolean* found);
// The toolkit's orientation from one type 2 binary PCK segment, given by
// its handle and descriptor, without the search over the loaded files that
// the frame transformations make (SPICELIB's PCKR02, which reads the record
// that covers `et`, and PCKE02, which evaluates it; no _c wrappers, so they
// are called as compiled: every argument by address, the handle a
// SpiceInt). `record` receives the record's size in words, then its words.
// `eulang` receives the angles phi, delta and w, then their rates: the
// rotation from the segment's frame to the body's is [w]3 [delta]1 [phi]3,
// which eul2xf_c(w, delta, phi and their rates, 3, 1, 3) makes a state
// transformation of, as the frame transformations do.
int pckr02_(SpiceInt* handle, SpiceDouble descr[5], SpiceDouble* et, SpiceDouble record[]);
// Evaluates the record pckr02_ filled for the same et, so one buffer goes to both, in that order.
int pcke02_(SpiceDouble* et, SpiceDouble record[], SpiceDouble eulang[6]);
// axisa to axisc give the rotation order, 3, 1, 3 for a type 2 binary PCK's angles.
void eul2xf_c(ConstSpiceDouble eulang[6], SpiceInt axisa, SpiceInt axisb, SpiceInt axisc, SpiceDouble xform[6][6]);

// Kernel writers (used by the tests' stand-ins for the NAIF utilities)
void spkopn_c(ConstSpiceChar* fname, ConstSpiceChar* ifname, SpiceInt ncomch, SpiceInt* handle);
// A writer's first and last are the segment's coverage and must lie within its epochs; segid holds
// at most 40 characters.
void spkw09_c(SpiceInt handle, SpiceInt body, SpiceInt center, ConstSpiceChar* frame, SpiceDouble first,
              SpiceDouble last, ConstSpiceChar* segid, SpiceInt degree, SpiceInt n, const SpiceDouble states[][6],
              ConstSpiceDouble epochs[]);
// cdata is n records of Chebyshev coefficients, polydg + 1 per component for three components, the
// first starting at btime, each intlen seconds long.
void spkw02_c(SpiceInt handle, SpiceInt body, SpiceInt center, ConstSpiceChar* frame, SpiceDouble first,
              SpiceDouble last, ConstSpiceChar* segid, SpiceDouble intlen, SpiceInt n, SpiceInt polydg,
              ConstSpiceDouble cdata[], SpiceDouble btime);
// As spkw02_c, with six components per record: velocity as well as position.
void spkw03_c(SpiceInt handle, SpiceInt body, SpiceInt center, ConstSpiceChar* frame, SpiceDouble first,
              SpiceDouble last, ConstSpiceChar* segid, SpiceDouble intlen, SpiceInt n, SpiceInt polydg,
              ConstSpiceDouble cdata[], SpiceDouble btime);
// Evenly spaced states: state i lies at epoch1 + i * step.
void spkw08_c(SpiceInt handle, SpiceInt body, SpiceInt center, ConstSpiceChar* frame, SpiceDouble first,
              SpiceDouble last, ConstSpiceChar* segid, SpiceInt degree, SpiceInt n, const SpiceDouble states[][6],
              SpiceDouble epoch1, SpiceDouble step);
void spkw12_c(SpiceInt handle, SpiceInt body, SpiceInt center, ConstSpiceChar* frame, SpiceDouble first,
              SpiceDouble last, ConstSpiceChar* segid, SpiceInt degree, SpiceInt n, const SpiceDouble states[][6],
              SpiceDouble epoch1, SpiceDouble step);
void spkw13_c(SpiceInt handle, SpiceInt body, SpiceInt center, ConstSpiceChar* frame, SpiceDouble first,
              SpiceDouble last, ConstSpiceChar* segid, SpiceInt degree, SpiceInt n, const SpiceDouble states[][6],
              ConstSpiceDouble epochs[]);
void spkw05_c(SpiceInt handle, SpiceInt body, SpiceInt center, ConstSpiceChar* frame, SpiceDouble first,
              SpiceDouble last, ConstSpiceChar* segid, SpiceDouble gm, SpiceInt n, const SpiceDouble states[][6],
              ConstSpiceDouble epochs[]);
// consts holds eight geophysical constants and elems ten values per epoch.
void spkw10_c(SpiceInt handle, SpiceInt body, SpiceInt center, ConstSpiceChar* frame, SpiceDouble first,
              SpiceDouble last, ConstSpiceChar* segid, ConstSpiceDouble consts[8], SpiceInt n,
              ConstSpiceDouble elems[], ConstSpiceDouble epochs[]);
// Type 14 is written in three steps on one handle: spk14b_c begins the segment, spk14a_c adds its
// records, spk14e_c ends it before spkcls_c.
void spk14b_c(SpiceInt handle, ConstSpiceChar* segid, SpiceInt body, SpiceInt center, ConstSpiceChar* frame,
              SpiceDouble first, SpiceDouble last, SpiceInt chbdeg);
void spk14a_c(SpiceInt handle, SpiceInt ncsets, ConstSpiceDouble coeffs[], ConstSpiceDouble epochs[]);
void spk14e_c(SpiceInt handle);
void spkw15_c(SpiceInt handle, SpiceInt body, SpiceInt center, ConstSpiceChar* frame, SpiceDouble first,
              SpiceDouble last, ConstSpiceChar* segid, SpiceDouble epoch, ConstSpiceDouble tp[3],
              ConstSpiceDouble pa[3], SpiceDouble p, SpiceDouble ecc, SpiceDouble j2flg, ConstSpiceDouble pv[3],
              SpiceDouble gm, SpiceDouble j2, SpiceDouble radius);
void spkw17_c(SpiceInt handle, SpiceInt body, SpiceInt center, ConstSpiceChar* frame, SpiceDouble first,
              SpiceDouble last, ConstSpiceChar* segid, SpiceDouble epoch, ConstSpiceDouble eqel[9],
              SpiceDouble rapol, SpiceDouble decpol);
void spkw18_c(SpiceInt handle, SpiceInt subtyp, SpiceInt body, SpiceInt center, ConstSpiceChar* frame,
              SpiceDouble first, SpiceDouble last, ConstSpiceChar* segid, SpiceInt degree, SpiceInt n,
              const void* packts, ConstSpiceDouble epochs[]);
// dscale and tscale are the distance and time units the coefficients are scaled by; initjd and
// initfr give the start epoch as a Julian date and a fraction.
void spkw20_c(SpiceInt handle, SpiceInt body, SpiceInt center, ConstSpiceChar* frame, SpiceDouble first,
              SpiceDouble last, ConstSpiceChar* segid, SpiceDouble intlen, SpiceInt n, SpiceInt polydg,
              ConstSpiceDouble cdata[], SpiceDouble dscale, SpiceDouble tscale, SpiceDouble initjd,
              SpiceDouble initfr);
void spkcls_c(SpiceInt handle);
void ckopn_c(ConstSpiceChar* fname, ConstSpiceChar* ifname, SpiceInt ncomch, SpiceInt* handle);
// avvs is read only when avflag is true; starts holds the nints interpolation interval starts.
void ckw03_c(SpiceInt handle, SpiceDouble begtim, SpiceDouble endtim, SpiceInt inst, ConstSpiceChar* ref,
             SpiceBoolean avflag, ConstSpiceChar* segid, SpiceInt nrec, ConstSpiceDouble sclkdp[],
             const SpiceDouble quats[][4], const SpiceDouble avvs[][3], SpiceInt nints,
             ConstSpiceDouble starts[]);
void ckw01_c(SpiceInt handle, SpiceDouble begtim, SpiceDouble endtim, SpiceInt inst, ConstSpiceChar* ref,
             SpiceBoolean avflag, ConstSpiceChar* segid, SpiceInt nrec, ConstSpiceDouble sclkdp[],
             const SpiceDouble quats[][4], const SpiceDouble avvs[][3]);
// Constant-rate pointing over each [start, stop], with rates in seconds per tick.
void ckw02_c(SpiceInt handle, SpiceDouble begtim, SpiceDouble endtim, SpiceInt inst, ConstSpiceChar* ref,
             ConstSpiceChar* segid, SpiceInt nrec, ConstSpiceDouble start[], ConstSpiceDouble stop[],
             const SpiceDouble quats[][4], const SpiceDouble avvs[][3], ConstSpiceDouble rates[]);
// `subtyp` is the type 5 subtype (0 to 3); `packts` holds n packets of its size.
void ckw05_c(SpiceInt handle, SpiceInt subtyp, SpiceInt degree, SpiceDouble begtim, SpiceDouble endtim, SpiceInt inst,
             ConstSpiceChar* ref, SpiceBoolean avflag, ConstSpiceChar* segid, SpiceInt n, ConstSpiceDouble sclkdp[],
             const void* packts, SpiceDouble rate, SpiceInt nints, ConstSpiceDouble starts[]);
void ckcls_c(SpiceInt handle);
// pckopn_c, pckw02_c and pckcls_c are declared again below; extern "C" functions cannot be
// overloaded, so each pair must keep identical parameter types.
void pckopn_c(ConstSpiceChar* fname, ConstSpiceChar* ifname, SpiceInt ncomch, SpiceInt* handle);
void pckw02_c(SpiceInt handle, SpiceInt clssid, ConstSpiceChar* frame, SpiceDouble first, SpiceDouble last,
              ConstSpiceChar* segid, SpiceDouble intlen, SpiceInt n, SpiceInt polydg, SpiceDouble cdata[],
              SpiceDouble btime);
void pckcls_c(SpiceInt handle);
// The handle pcklof_c gives is the one pckuof_c takes back.
void pcklof_c(ConstSpiceChar* fname, SpiceInt* handle);
void pckuof_c(SpiceInt handle);

// Frames
void sxform_c(ConstSpiceChar* from, ConstSpiceChar* to, SpiceDouble et, SpiceDouble xform[6][6]);
// pxform_c rotates positions only; sxform_c's 6x6 also carries the derivative velocities need.
void pxform_c(ConstSpiceChar* from, ConstSpiceChar* to, SpiceDouble et, SpiceDouble rotate[3][3]);
void cidfrm_c(SpiceInt cent, SpiceInt lenout, SpiceInt* frcode, SpiceChar* frname, SpiceBoolean* found);
void cnmfrm_c(ConstSpiceChar* cname, SpiceInt lenout, SpiceInt* frcode, SpiceChar* frname, SpiceBoolean* found);
// clssid is the frame's id within its class, the id pckcov_c takes for a binary PCK frame.
void frinfo_c(SpiceInt frcode, SpiceInt* cent, SpiceInt* frclss, SpiceInt* clssid, SpiceBoolean* found);
// An unknown code gives an empty name.
void frmnam_c(SpiceInt frcode, SpiceInt lenout, SpiceChar* frname);
// An unknown name gives 0.
void namfrm_c(ConstSpiceChar* frname, SpiceInt* frcode);

// Rotations
SpiceBoolean isrot_c(ConstSpiceDouble m[3][3], SpiceDouble ntol, SpiceDouble dtol);
// The middle axis must differ from the other two.
void m2eul_c(ConstSpiceDouble r[3][3], SpiceInt axis3, SpiceInt axis2, SpiceInt axis1, SpiceDouble* angle3,
             SpiceDouble* angle2, SpiceDouble* angle1);
void eul2m_c(SpiceDouble angle3, SpiceDouble angle2, SpiceDouble angle1, SpiceInt axis3, SpiceInt axis2,
             SpiceInt axis1, SpiceDouble r[3][3]);
// The quaternion is scalar first.
void m2q_c(ConstSpiceDouble r[3][3], SpiceDouble q[4]);
void q2m_c(ConstSpiceDouble q[4], SpiceDouble r[3][3]);
void mxv_c(ConstSpiceDouble m[3][3], ConstSpiceDouble vin[3], SpiceDouble vout[3]);
// Multiplies by the transpose, which for a rotation is its inverse.
void mtxv_c(ConstSpiceDouble m[3][3], ConstSpiceDouble vin[3], SpiceDouble vout[3]);
void mxm_c(ConstSpiceDouble m1[3][3], ConstSpiceDouble m2[3][3], SpiceDouble mout[3][3]);
void xpose_c(ConstSpiceDouble m[3][3], SpiceDouble mout[3][3]);

// Instruments
void getfov_c(SpiceInt instid, SpiceInt room, SpiceInt shapelen, SpiceInt framelen, SpiceChar* shape,
              SpiceChar* frame, SpiceDouble bsight[3], SpiceInt* n, SpiceDouble bounds[][3]);

// Time
void str2et_c(ConstSpiceChar* str, SpiceDouble* et);
// Conversions between UTC and ephemeris time need a leapseconds kernel in the pool.
void utc2et_c(ConstSpiceChar* utcstr, SpiceDouble* et);
void et2utc_c(SpiceDouble et, ConstSpiceChar* format, SpiceInt prec, SpiceInt lenout, SpiceChar* utcstr);
void timout_c(SpiceDouble et, ConstSpiceChar* pictur, SpiceInt lenout, SpiceChar* output);
// Spacecraft clock conversions also need that spacecraft's SCLK kernel.
void scs2e_c(SpiceInt sc, ConstSpiceChar* sclkch, SpiceDouble* et);
void sce2c_c(SpiceInt sc, SpiceDouble et, SpiceDouble* sclkdp);
void sce2s_c(SpiceInt sc, SpiceDouble et, SpiceInt lenout, SpiceChar* sclkch);
void scencd_c(SpiceInt sc, ConstSpiceChar* sclkch, SpiceDouble* sclkdp);
void sct2e_c(SpiceInt sc, SpiceDouble sclkdp, SpiceDouble* et);

// Units, constants, bodies
void convrt_c(SpiceDouble x, ConstSpiceChar* in, ConstSpiceChar* out, SpiceDouble* y);
SpiceDouble rpd_c(void);
SpiceDouble dpr_c(void);
SpiceDouble pi_c(void);
SpiceDouble halfpi_c(void);
void bodn2c_c(ConstSpiceChar* name, SpiceInt* code, SpiceBoolean* found);
void bodc2n_c(SpiceInt code, SpiceInt lenout, SpiceChar* name, SpiceBoolean* found);
// maxn is the room of values; dim tells how many the body had.
void bodvrd_c(ConstSpiceChar* bodynm, ConstSpiceChar* item, SpiceInt maxn, SpiceInt* dim, SpiceDouble* values);

// Surface geometry
void sincpt_c(ConstSpiceChar* method, ConstSpiceChar* target, SpiceDouble et, ConstSpiceChar* fixref,
              ConstSpiceChar* abcorr, ConstSpiceChar* obsrvr, ConstSpiceChar* dref, ConstSpiceDouble dvec[3],
              SpiceDouble spoint[3], SpiceDouble* trgepc, SpiceDouble srfvec[3], SpiceBoolean* found);
// Phase, incidence and emission come back in radians.
void ilumin_c(ConstSpiceChar* method, ConstSpiceChar* target, SpiceDouble et, ConstSpiceChar* fixref,
              ConstSpiceChar* abcorr, ConstSpiceChar* obsrvr, ConstSpiceDouble spoint[3], SpiceDouble* trgepc,
              SpiceDouble srfvec[3], SpiceDouble* phase, SpiceDouble* incdnc, SpiceDouble* emissn);

// DSK type 2
void dasopr_c(ConstSpiceChar* fname, SpiceInt* handle);
// openDsk leaves this to its caller whenever opened is set.
void dascls_c(SpiceInt handle);
// found is false for a file with no segment, which openDsk reports by leaving found unset.
void dlabfs_c(SpiceInt handle, SpiceDLADescr* dladsc, SpiceBoolean* found);
void dskgd_c(SpiceInt handle, const SpiceDLADescr* dladsc, SpiceDSKDescr* dskdsc);
// The nv and np openDsk keeps; they bound the start and plid arguments below, which count from 1.
void dskz02_c(SpiceInt handle, const SpiceDLADescr* dladsc, SpiceInt* nv, SpiceInt* np);
// At most room plates of three vertex numbers come back, n of them.
void dskp02_c(SpiceInt handle, const SpiceDLADescr* dladsc, SpiceInt start, SpiceInt room, SpiceInt* n,
              SpiceInt plates[][3]);
void dskn02_c(SpiceInt handle, const SpiceDLADescr* dladsc, SpiceInt plid, SpiceDouble normal[3]);
void dskv02_c(SpiceInt handle, const SpiceDLADescr* dladsc, SpiceInt start, SpiceInt room, SpiceInt* n,
              SpiceDouble vrtces[][3]);
void dskb02_c(SpiceInt handle, const SpiceDLADescr* dladsc, SpiceInt* nv, SpiceInt* np, SpiceInt* nvxtot,
              SpiceDouble vtxbds[3][2], SpiceDouble* voxsiz, SpiceDouble voxori[3], SpiceInt vgrext[3],
              SpiceInt* cgscal, SpiceInt* vtxnpl, SpiceInt* voxnpt, SpiceInt* voxnpl);
void dski02_c(SpiceInt handle, const SpiceDLADescr* dladsc, SpiceInt item, SpiceInt start, SpiceInt room, SpiceInt* n,
              SpiceInt* values);
// With found false the ray missed every plate, and plid and xpt are not to be read.
void dskx02_c(SpiceInt handle, const SpiceDLADescr* dladsc, ConstSpiceDouble vertex[3], ConstSpiceDouble raydir[3],
              SpiceInt* plid, SpiceDouble xpt[3], SpiceBoolean* found);

// Vectors
void vminus_c(ConstSpiceDouble v1[3], SpiceDouble vout[3]);
void vsub_c(ConstSpiceDouble v1[3], ConstSpiceDouble v2[3], SpiceDouble vout[3]);
SpiceDouble vsep_c(ConstSpiceDouble v1[3], ConstSpiceDouble v2[3]);
SpiceDouble vnorm_c(ConstSpiceDouble v1[3]);
// A zero vector gives the zero vector rather than a failure.
void vhat_c(ConstSpiceDouble v1[3], SpiceDouble vout[3]);
void unorm_c(ConstSpiceDouble v1[3], SpiceDouble vout[3], SpiceDouble* vmag);
void vadd_c(ConstSpiceDouble v1[3], ConstSpiceDouble v2[3], SpiceDouble vout[3]);
void vscl_c(SpiceDouble s, ConstSpiceDouble v1[3], SpiceDouble vout[3]);

// Kernel-making utilities: setup values, comments, made-up angular rates
void stpool_c(ConstSpiceChar* item, SpiceInt nth, ConstSpiceChar* contin, SpiceInt lenout, SpiceChar* nthstr,
              SpiceInt* size, SpiceBoolean* found);
// n comment lines of lenvals characters each, terminator included, laid end to end.
void dafac_c(SpiceInt handle, SpiceInt n, SpiceInt lenvals, const void* buffer);
void raxisa_c(ConstSpiceDouble matrix[3][3], SpiceDouble axis[3], SpiceDouble* angle);
void axisar_c(ConstSpiceDouble axis[3], SpiceDouble angle, SpiceDouble r[3][3]);
// The transpose of m1 times m2.
void mtxm_c(ConstSpiceDouble m1[3][3], ConstSpiceDouble m2[3][3], SpiceDouble mout[3][3]);
// As ckgp_c, also giving the angular velocity av.
void ckgpav_c(SpiceInt inst, SpiceDouble sclkdp, SpiceDouble tol, ConstSpiceChar* ref, SpiceDouble cmat[3][3],
              SpiceDouble av[3], SpiceDouble* clkout, SpiceBoolean* found);

// DSK type-2 writing and the observation database's frame lookups
void dskopn_c(ConstSpiceChar* fname, ConstSpiceChar* ifname, SpiceInt ncomch, SpiceInt* handle);
// Builds the spatial index dskw02_c writes; work needs worksz pairs, and spaixd and spaixi receive
// the index.
void dskmi2_c(SpiceInt nv, ConstSpiceDouble vrtces[][3], SpiceInt np, ConstSpiceInt plates[][3], SpiceDouble finscl,
              SpiceInt corscl, SpiceInt worksz, SpiceInt voxpsz, SpiceInt voxlsz, SpiceBoolean makvtl,
              SpiceInt spxisz, SpiceInt work[][2], SpiceDouble spaixd[], SpiceInt spaixi[]);
// Gives the third coordinate's range over the plates, the mncor3 and mxcor3 that dskw02_c takes.
void dskrb2_c(SpiceInt nv, ConstSpiceDouble vrtces[][3], SpiceInt np, ConstSpiceInt plates[][3], SpiceInt corsys,
              ConstSpiceDouble corpar[], SpiceDouble* mncor3, SpiceDouble* mxcor3);
void dskw02_c(SpiceInt handle, SpiceInt center, SpiceInt surfid, SpiceInt dclass, ConstSpiceChar* frame,
              SpiceInt corsys, ConstSpiceDouble corpar[], SpiceDouble mncor1, SpiceDouble mxcor1,
              SpiceDouble mncor2, SpiceDouble mxcor2, SpiceDouble mncor3, SpiceDouble mxcor3, SpiceDouble first,
              SpiceDouble last, SpiceInt nv, ConstSpiceDouble vrtces[][3], SpiceInt np, ConstSpiceInt plates[][3],
              ConstSpiceDouble spaixd[], ConstSpiceInt spaixi[]);
void dskcls_c(SpiceInt handle, SpiceBoolean optmiz);
SpiceDouble vdot_c(ConstSpiceDouble v1[3], ConstSpiceDouble v2[3]);
void vcrss_c(ConstSpiceDouble v1[3], ConstSpiceDouble v2[3], SpiceDouble vout[3]);

// Binary PCK writing and coverage, for the reads made of a PCK in tests
void pckopn_c(ConstSpiceChar* name, ConstSpiceChar* ifname, SpiceInt ncomch, SpiceInt* handle);
// Matches the declaration above; parameter names may differ there, types may not.
void pckw02_c(SpiceInt handle, SpiceInt clssid, ConstSpiceChar* frame, SpiceDouble first, SpiceDouble last,
              ConstSpiceChar* segid, SpiceDouble intlen, SpiceInt n, SpiceInt polydg, SpiceDouble cdata[],
              SpiceDouble btime);
void pckcls_c(SpiceInt handle);
// idcode is a frame class id as frinfo_c gives it; cover is added to as with spkcov_c.
void pckcov_c(ConstSpiceChar* pckfnm, SpiceInt idcode, SpiceCell* cover);
void pckfrm_c(ConstSpiceChar* pckfnm, SpiceCell* ids);

} // extern "C"

#endif
