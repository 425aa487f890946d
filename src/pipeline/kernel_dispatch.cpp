// Which instruction set the kernels use: what the processor offers, found once, capped by
// LimitKernelIsa, and turned into the table of inner loops the public kernels call through.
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

// Each path takes, kernel by kernel, the best form at or below its instruction set.
constexpr KernelTable kScalar = {
    .lut1 = scalar::Lut1,
    .lut3 = scalar::Lut3,
    .hsl = scalar::Hsl,
    .filterRows = scalar::FilterRows,
    .interleave = scalar::Interleave,
    .swap = scalar::Swap,
    .rotate8 = scalar::Rotate8,
    .rotate24 = scalar::Rotate24,
    .rotate1 = scalar::Rotate1,
};
#if HV_KERNELS_X86
constexpr KernelTable WithSse2(KernelTable t) {
  t.filterRows = sse2::FilterRows;
  t.rotate8 = sse2::Rotate8;
  t.rotate1 = sse2::Rotate1;
  return t;
}
constexpr KernelTable WithSsse3(KernelTable t) {
  t.hsl = ssse3::Hsl;
  t.interleave = ssse3::Interleave;
  t.swap = ssse3::Swap;
  t.rotate24 = ssse3::Rotate24;
  return t;
}
constexpr KernelTable WithAvx2(KernelTable t) {
  t.lut1 = avx2::Lut1;
  t.lut3 = avx2::Lut3;
  t.hsl = avx2::Hsl;
  t.rotate1 = avx2::Rotate1;
  return t;
}
constexpr KernelTable WithAvx512(KernelTable t) {
  t.lut1 = avx512::Lut1;
  t.lut3 = avx512::Lut3;
  t.interleave = avx512::Interleave;
  t.hsl = avx512::Hsl;
  return t;
}
constexpr KernelTable kTables[] = {kScalar, WithSse2(kScalar), WithSsse3(WithSse2(kScalar)),
                                   WithAvx2(WithSsse3(WithSse2(kScalar))),
                                   WithAvx512(WithAvx2(WithSsse3(WithSse2(kScalar))))};
#else
constexpr KernelTable kTables[] = {kScalar, kScalar, kScalar, kScalar, kScalar};
#endif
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
