#ifndef KESTRIX_FRAMEWORK_KERNELCOPY_H
#define KESTRIX_FRAMEWORK_KERNELCOPY_H

#include <atomic>
#include <vector>

// The vectorised kernels (phase sums, profile sums, R-factor sums, distance
// search) exist in one copy per kind of vector unit. Every copy performs the
// same operations in the same order and never fuses a multiply with an add,
// so all copies give the same bits: a run with a held seed ends the same on
// every x86-64 processor, the wider copies are only faster.
//
// The build chooses the copies (cache option KESTRIX_KERNEL_COPY): all of
// them, picked at run time, or one alone compiled for its vector unit.

namespace Kestrix {

enum class KernelCopy { Baseline, Avx2, Avx512 };

// "baseline", "avx2", "avx512".
const char* GetKernelCopyName(KernelCopy copy);

// The copies of this build that this processor can run, narrowest first.
std::vector<KernelCopy> GetRunnableKernelCopies();

// The copy the kernels run: the widest runnable one unless another was set.
// Asked at every kernel call, so inline: a load once the choice is made.
extern std::atomic<int> gKernelCopyChoice;  // -1 until the first question
KernelCopy ChooseKernelCopy();
inline KernelCopy GetKernelCopy()
{
    const int c = gKernelCopyChoice.load(std::memory_order_relaxed);
    return c >= 0 ? static_cast<KernelCopy>(c) : ChooseKernelCopy();
}

// Makes the kernels of every thread run this copy (to compare the copies,
// or to run as a narrower processor would); KestrixRefusal when the copy is
// not runnable here.
void SetKernelCopy(KernelCopy copy);

} // namespace Kestrix

// For the kernel sources. With every copy built, each kernel has its body
// once (KESTRIX_KERNEL_BODY, always inlined) and one function per copy that
// inlines it, compiled for that copy's vector unit, of which the public
// function calls the one GetKernelCopy names:
//   KESTRIX_KERNEL_BODY void SumBody(int n, const float* __restrict a) { ... }
//   KESTRIX_KERNEL_COPIES(Sum, (int n, const float* __restrict a), (n, a))  // SumAvx512, SumAvx2, SumBaseline
//   void Sum(int n, const float* a) { KESTRIX_KERNEL_CALL(Sum, (n, a)); }
// With one copy, the kernel files are compiled for its vector unit and the
// body is the only copy.
#if defined(KESTRIX_KERNEL_COPIES_ALL) && defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KESTRIX_KERNEL_DISPATCH 1
#define KESTRIX_TARGET_AVX512 __attribute__((target("arch=x86-64-v4")))
#define KESTRIX_TARGET_AVX2 __attribute__((target("avx2")))
#define KESTRIX_KERNEL_COPIES(name, params, args)                        \
    KESTRIX_TARGET_AVX512 void name##Avx512 params { name##Body args; } \
    KESTRIX_TARGET_AVX2 void name##Avx2 params { name##Body args; }     \
    void name##Baseline params { name##Body args; }
#define KESTRIX_KERNEL_CALL(name, args)                   \
    switch (::Kestrix::GetKernelCopy()) {                 \
    case ::Kestrix::KernelCopy::Avx512:                   \
        name##Avx512 args;                                \
        return;                                           \
    case ::Kestrix::KernelCopy::Avx2:                     \
        name##Avx2 args;                                  \
        return;                                           \
    case ::Kestrix::KernelCopy::Baseline:                 \
        break;                                            \
    }                                                     \
    name##Baseline args
#else
#define KESTRIX_KERNEL_COPIES(name, params, args) \
    void name##Baseline params { name##Body args; }
#define KESTRIX_KERNEL_CALL(name, args) name##Baseline args
#endif
#define KESTRIX_KERNEL_BODY static inline __attribute__((always_inline))

#endif
