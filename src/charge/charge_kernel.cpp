// The baseline build of the charge-sheet kernel and the choice of kernel at run time.
#include "charge/charge_kernel.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <vector>

// The kernel's four-double lanes are 32-byte vectors; without AVX the compiler notes
// that passing them by value would change the calling convention. They never cross
// a function boundary here (everything is inlined), so the note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "charge/charge_kernel_impl.h"

namespace fw {
namespace charge_detail {

void AppendDrop(std::vector<std::uint8_t>& drops, int component) {
    drops.push_back(static_cast<std::uint8_t>(component));
}

void BlockFieldBase(const SheetBlock& block, const Vec3& P, double out[3][kSheetLanes]) {
    BlockFieldImpl(block, P, out);
}

Vec3 SumSheetsBase(const SheetBlock* blocks, std::size_t nBlocks, int skipShape, const Vec3& P,
                   std::vector<std::uint8_t>* drops) {
    return SumSheetsImpl(blocks, nBlocks, skipShape, P, drops);
}

void VectorLogBase(const double in[4], double out[4]) {
    const V r = Log(Load(in));
    std::memcpy(out, &r, sizeof r);
}

void VectorAtan2Base(const double y[4], const double x[4], double out[4]) {
    const V r = Atan2(Load(y), Load(x));
    std::memcpy(out, &r, sizeof r);
}

namespace {

bool CpuHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

std::atomic<KernelIsa>& ChosenIsa() {
    static std::atomic<KernelIsa> isa{CpuHasAvx2() ? KernelIsa::Avx2 : KernelIsa::Base};
    return isa;
}

} // namespace

bool KernelIsaAvailable(KernelIsa isa) {
    return isa == KernelIsa::Base || CpuHasAvx2();
}

KernelIsa ActiveKernelIsa() {
    return ChosenIsa().load(std::memory_order_relaxed);
}

bool SelectKernelIsa(KernelIsa isa) {
    if (!KernelIsaAvailable(isa)) return false;
    ChosenIsa().store(isa, std::memory_order_relaxed);
    return true;
}

BlockFieldFn ActiveBlockField() {
    return ActiveKernelIsa() == KernelIsa::Avx2 ? BlockFieldAvx2 : BlockFieldBase;
}

SumSheetsFn ActiveSumSheets() {
    return ActiveKernelIsa() == KernelIsa::Avx2 ? SumSheetsAvx2 : SumSheetsBase;
}

} // namespace charge_detail
} // namespace fw
