// The packed form of the charge sheets that the field sums run over, and the
// sheet-sum kernels (one per instruction set, chosen once at run time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/vec3.h"

namespace fw {

// Lanes per block: the kernels evaluate four sheets at once.
constexpr int kSheetLanes = 4;

// Four sheets laid out lane by lane, with everything the field evaluation needs
// precomputed. Only sheets with a non-zero sigma are packed (the others add an
// exact zero), in list order; lanes past `count` in the last block are padding.
struct alignas(32) SheetBlock {
    double ax[4], ay[4], az[4]; // corner a
    double ux[4], uy[4], uz[4]; // u: along a -> b
    double vx[4], vy[4], vz[4]; // v: in the plane, towards apex
    double nx[4], ny[4], nz[4]; // orientedNormal = u x v
    double sigma[4];
    double length[4];          // L
    double footA[4], footB[4]; // tA, L - tA
    double height[4];          // h
    double hgA[4], hgB[4];     // h * invSideA, h * invSideB
    double tgA[4], tgB[4];     // tA * invSideA, (L - tA) * invSideB
    double invSideA[4], invSideB[4];
    double twiceArea[4]; // L * h
    std::int32_t shapeID[4];
    std::int32_t count; // lanes in use (1..4)
};

// The instruction sets the kernel is built for. Every build computes bit-identical
// results: the same IEEE operations in the same order, without fused multiply-add.
enum class KernelIsa { Base, Avx2 };

namespace charge_detail {

// Field of every lane of one block at P (per lane: sigma times the sheet's field).
using BlockFieldFn = void (*)(const SheetBlock& block, const Vec3& P, double out[3][kSheetLanes]);
// Sum over the blocks at P, in lane order, skipping lanes of shape skipShape; a
// component that is not finite is left out and, when drops is given, its index
// (0, 1, 2 for x, y, z) is appended to drops.
using SumSheetsFn = Vec3 (*)(const SheetBlock* blocks, std::size_t nBlocks, int skipShape, const Vec3& P,
                             std::vector<std::uint8_t>* drops);

// Records a dropped component; defined out of line in the baseline build, so that
// the AVX2 build instantiates no library code of its own.
void AppendDrop(std::vector<std::uint8_t>& drops, int component);

void BlockFieldBase(const SheetBlock& block, const Vec3& P, double out[3][kSheetLanes]);
Vec3 SumSheetsBase(const SheetBlock* blocks, std::size_t nBlocks, int skipShape, const Vec3& P,
                   std::vector<std::uint8_t>* drops);
void BlockFieldAvx2(const SheetBlock& block, const Vec3& P, double out[3][kSheetLanes]);
Vec3 SumSheetsAvx2(const SheetBlock* blocks, std::size_t nBlocks, int skipShape, const Vec3& P,
                   std::vector<std::uint8_t>* drops);

// The kernel in use: AVX2 where the processor has it, else the baseline build.
KernelIsa ActiveKernelIsa();
bool KernelIsaAvailable(KernelIsa isa);
// For tests and benchmarks: selects a kernel (returns false, changing nothing, if unavailable).
bool SelectKernelIsa(KernelIsa isa);
BlockFieldFn ActiveBlockField();
SumSheetsFn ActiveSumSheets();

// The vector math of the kernels, exposed for tests (lane by lane on four values).
void VectorLogBase(const double in[4], double out[4]);
void VectorAtan2Base(const double y[4], const double x[4], double out[4]);

} // namespace charge_detail
} // namespace fw
