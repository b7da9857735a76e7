// The AVX2 build of the charge-sheet kernel (no fused multiply-add, so that its
// results are bit-identical to the baseline build's).
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <vector>

#include "charge/charge_kernel.h"

#pragma GCC push_options
#pragma GCC target("avx2")
#define FW_KERNEL_AVX2 1
#include "charge/charge_kernel_impl.h"

namespace fw {
namespace charge_detail {

void BlockFieldAvx2(const SheetBlock& block, const Vec3& P, double out[3][kSheetLanes]) {
    BlockFieldImpl(block, P, out);
}

Vec3 SumSheetsAvx2(const SheetBlock* blocks, std::size_t nBlocks, int skipShape, const Vec3& P,
                   std::vector<std::uint8_t>* drops) {
    return SumSheetsImpl(blocks, nBlocks, skipShape, P, drops);
}

} // namespace charge_detail
} // namespace fw

#undef FW_KERNEL_AVX2
#pragma GCC pop_options
