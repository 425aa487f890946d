// Which instruction set the kernels use: what the processor offers, found once, capped by
// LimitKernelIsa, and turned into the table of inner loops the public kernels call through; on
// each path a table of this file names, kernel by kernel, which set's form serves it.
// SelectKernels runs at library attach; a program that never calls it gets the same choice on
// its first kernel call.
#include <atomic>

#include "pipeline/kernel_table.h"
#include "pipeline/line_kernels.h"

#if HV_KERNELS_X86
#include <cpuid.h>
#endif

namespace hv {
namespace kernel {
namespace {

KernelIsa Detect() {
#if HV_KERNELS_X86
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(d & bit_SSE2)) return kIsaScalar;
  if (!(c & bit_SSSE3)) return kIsaSse2;
  // Wider registers need the processor's support and the system saving their state (XCR0: SSE
  // and AVX halves for 256 bits; opmask and the upper zmm halves besides for 512).
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return kIsaSsse3;
  uint32_t xcr0, xcr0High;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  if ((xcr0 & 0x6) != 0x6 || !__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & bit_AVX2)) return kIsaSsse3;
  if ((xcr0 & 0xE6) == 0xE6 && (b & bit_AVX512F) && (b & bit_AVX512BW) && (c & bit_AVX512VBMI))
    return kIsaAvx512Vbmi;
  return kIsaAvx2;
#else
  return kIsaScalar;
#endif
}

// Each kernel's forms, one per instruction set (nullptr where a set has none of its own).
#if HV_KERNELS_X86
#define HV_FORM(f) f
#else
#define HV_FORM(f) nullptr
#endif
template <class Fn>
struct Forms {
  Fn at[kIsaAvx512Vbmi + 1];
};
constexpr Forms<decltype(KernelTable::lut1)> kLut1 = {
    {scalar::Lut1, nullptr, nullptr, HV_FORM(avx2::Lut1), HV_FORM(avx512::Lut1)}};
constexpr Forms<decltype(KernelTable::lut3)> kLut3 = {
    {scalar::Lut3, nullptr, nullptr, HV_FORM(avx2::Lut3), HV_FORM(avx512::Lut3)}};
constexpr Forms<decltype(KernelTable::hsl)> kHsl = {
    {scalar::Hsl, nullptr, HV_FORM(ssse3::Hsl), HV_FORM(avx2::Hsl), HV_FORM(avx512::Hsl)}};
constexpr Forms<decltype(KernelTable::filterRows)> kFilterRows = {
    {scalar::FilterRows, HV_FORM(sse2::FilterRows), nullptr, nullptr, nullptr}};
constexpr Forms<decltype(KernelTable::interleave)> kInterleave = {
    {scalar::Interleave, nullptr, HV_FORM(ssse3::Interleave), nullptr, nullptr}};
constexpr Forms<decltype(KernelTable::swap)> kSwap = {{scalar::Swap, nullptr, HV_FORM(ssse3::Swap), nullptr, nullptr}};
constexpr Forms<decltype(KernelTable::rotate8)> kRotate8 = {
    {scalar::Rotate8, HV_FORM(sse2::Rotate8), nullptr, nullptr, nullptr}};
constexpr Forms<decltype(KernelTable::rotate24)> kRotate24 = {
    {scalar::Rotate24, nullptr, HV_FORM(ssse3::Rotate24), nullptr, nullptr}};
constexpr Forms<decltype(KernelTable::rotate1)> kRotate1 = {
    {scalar::Rotate1, HV_FORM(sse2::Rotate1), nullptr, HV_FORM(avx2::Rotate1), nullptr}};
#undef HV_FORM

// Which set's form serves each kernel on each path, chosen kernel by kernel from the measurements
// of every path (tools/bench checks on the machine it runs on that no path is beaten by a lower
// one): a wider set's form is not always the faster one. The AVX-512 interleave (byte permutes
// and masked stores of whole 64-byte blocks) ran at about half the SSSE3 form's rate on a
// processor with VBMI (i686: 0.22-0.28 of memcpy against 0.45-0.55), so it was dropped and the
// SSSE3 form serves that path too; the AVX-512 path keeps its own tone table and hue /
// saturation forms.
#if HV_KERNELS_X86
constexpr KernelIsa S = kIsaScalar, S2 = kIsaSse2, S3 = kIsaSsse3, A2 = kIsaAvx2, A5 = kIsaAvx512Vbmi;
constexpr KernelIsa kServedBy[kEntryCount][kIsaAvx512Vbmi + 1] = {
    //                  scalar sse2 ssse3 avx2 avx512vbmi
    /* lut1 */          {S, S, S, A2, A5},
    /* lut3 */          {S, S, S, A2, A5},
    /* hsl */           {S, S, S3, A2, A5},
    /* filterRows */    {S, S2, S2, S2, S2},
    /* interleave */    {S, S, S3, S3, S3},
    /* swap */          {S, S, S3, S3, S3},
    /* rotate8 */       {S, S2, S2, S2, S2},
    /* rotate24 */      {S, S, S3, S3, S3},
    /* rotate1 */       {S, S2, S2, A2, A2},
};
#endif

constexpr KernelIsa ServedBy(KernelEntry e, int path) {
#if HV_KERNELS_X86
  return kServedBy[e][path];
#else
  (void)e, (void)path;
  return kIsaScalar;
#endif
}

// Every entry names a form that exists and whose set is within its path (on a processor with
// only that path's sets it must run).
template <class Fn>
constexpr bool Served(const Forms<Fn>& f, KernelEntry e) {
  for (int path = kIsaScalar; path <= kIsaAvx512Vbmi; ++path)
    if (ServedBy(e, path) > path || f.at[ServedBy(e, path)] == nullptr) return false;
  return true;
}
static_assert(Served(kLut1, kEntryLut1) && Served(kLut3, kEntryLut3) && Served(kHsl, kEntryHsl) &&
              Served(kFilterRows, kEntryFilterRows) && Served(kInterleave, kEntryInterleave) &&
              Served(kSwap, kEntrySwap) && Served(kRotate8, kEntryRotate8) && Served(kRotate24, kEntryRotate24) &&
              Served(kRotate1, kEntryRotate1));

constexpr KernelTable Path(int path) {
  return KernelTable{
      .lut1 = kLut1.at[ServedBy(kEntryLut1, path)],
      .lut3 = kLut3.at[ServedBy(kEntryLut3, path)],
      .hsl = kHsl.at[ServedBy(kEntryHsl, path)],
      .filterRows = kFilterRows.at[ServedBy(kEntryFilterRows, path)],
      .interleave = kInterleave.at[ServedBy(kEntryInterleave, path)],
      .swap = kSwap.at[ServedBy(kEntrySwap, path)],
      .rotate8 = kRotate8.at[ServedBy(kEntryRotate8, path)],
      .rotate24 = kRotate24.at[ServedBy(kEntryRotate24, path)],
      .rotate1 = kRotate1.at[ServedBy(kEntryRotate1, path)],
  };
}
constexpr KernelTable kTables[] = {Path(kIsaScalar), Path(kIsaSse2), Path(kIsaSsse3), Path(kIsaAvx2),
                                   Path(kIsaAvx512Vbmi)};
static_assert(sizeof kTables / sizeof kTables[0] == kIsaAvx512Vbmi + 1);

// Until the first choice, every entry chooses and then calls the chosen one.
template <auto Member, class R, class... A>
R ChooseThenCall(A... a) {
  SelectKernels();
  return (Kernels().*Member)(a...);
}
template <auto Member, class R, class... A>
constexpr auto Chooser(R (*KernelTable::*)(A...)) {
  return &ChooseThenCall<Member, R, A...>;
}
#define HV_CHOOSER(field) .field = Chooser<&KernelTable::field>(&KernelTable::field)
constexpr KernelTable kUnchosen = {
    HV_CHOOSER(lut1),       HV_CHOOSER(lut3),    HV_CHOOSER(hsl),     HV_CHOOSER(filterRows),
    HV_CHOOSER(interleave), HV_CHOOSER(swap),    HV_CHOOSER(rotate8), HV_CHOOSER(rotate24),
    HV_CHOOSER(rotate1),
};
#undef HV_CHOOSER

std::atomic<const KernelTable*> gTable{&kUnchosen};
std::atomic<int32_t> gCap{kIsaAvx512Vbmi};

}  // namespace

const KernelTable& Kernels() { return *gTable.load(std::memory_order_acquire); }

}  // namespace kernel

KernelIsa DetectedKernelIsa() {
  static const KernelIsa detected = kernel::Detect();
  return detected;
}

void SelectKernels() {
  const int32_t cap = kernel::gCap.load(std::memory_order_relaxed);
  const int32_t isa = cap < DetectedKernelIsa() ? cap : DetectedKernelIsa();
  kernel::gTable.store(&kernel::kTables[isa], std::memory_order_release);
}

KernelIsa ActiveKernelIsa() {
  const kernel::KernelTable* t = &kernel::Kernels();
  if (t == &kernel::kUnchosen) {
    SelectKernels();
    t = &kernel::Kernels();
  }
  return KernelIsa(t - kernel::kTables);
}

void LimitKernelIsa(KernelIsa cap) {
  kernel::gCap.store(cap < kIsaScalar ? kIsaScalar : cap > kIsaAvx512Vbmi ? kIsaAvx512Vbmi : cap,
                     std::memory_order_relaxed);
  SelectKernels();
}

KernelIsa KernelFormIsa(KernelEntry entry, KernelIsa path) {
  if (entry < 0 || entry >= kEntryCount || path < kIsaScalar || path > kIsaAvx512Vbmi) return kIsaScalar;
  return kernel::ServedBy(entry, path);
}

const char* KernelIsaName(KernelIsa isa) {
  switch (isa) {
    case kIsaAvx512Vbmi: return "avx512vbmi";
    case kIsaAvx2: return "avx2";
    case kIsaSsse3: return "ssse3";
    case kIsaSse2: return "sse2";
    default: return "scalar";
  }
}

}  // namespace hv
