/*
 * Decides which compiled copy of the kernels runs and keeps that decision for the whole process.
 * The runnable copies are worked out once, and both the automatic choice and a forced one draw on
 * that list. The result sits in one atomic, which sends GetKernelCopy to ChooseKernelCopy only
 * while it is negative.
 */
#include "framework/KernelCopy.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "framework/KestrixException.h"

namespace Kestrix {

namespace {

#if defined(KESTRIX_KERNEL_DISPATCH)
bool ProcessorRuns(KernelCopy copy)
{
#if defined(__x86_64__) && defined(__GNUC__)
    switch (copy) {
    case KernelCopy::Baseline:
        return true;
    case KernelCopy::Avx2:
        return __builtin_cpu_supports("avx2");
    case KernelCopy::Avx512:
        // Must name the same level as KESTRIX_TARGET_AVX512, or the copy could use instructions
        // this test did not cover.
        return __builtin_cpu_supports("x86-64-v4");
    }
    return false;
#else
    return copy == KernelCopy::Baseline;
#endif
}
#endif

std::vector<KernelCopy> FindRunnableCopies()
{
    std::vector<KernelCopy> copies;
#if defined(KESTRIX_KERNEL_DISPATCH)
    // Widening order matters: ChooseKernelCopy takes the last entry. Baseline always passes, so
    // the list is never empty.
    for (KernelCopy c : {KernelCopy::Baseline, KernelCopy::Avx2, KernelCopy::Avx512})
        if (ProcessorRuns(c)) copies.push_back(c);
#elif defined(KESTRIX_KERNEL_COPY_ONLY)
    // A build of one copy runs it or stops at its first wide instruction.
    copies.push_back(static_cast<KernelCopy>(KESTRIX_KERNEL_COPY_ONLY));
#else
    copies.push_back(KernelCopy::Baseline);
#endif
    return copies;
}

const std::vector<KernelCopy>& RunnableCopies()
{
    static const std::vector<KernelCopy> copies = FindRunnableCopies();
    return copies;
}

} // namespace

std::atomic<int> gKernelCopyChoice{-1};

const char* GetKernelCopyName(KernelCopy copy)
{
    switch (copy) {
    case KernelCopy::Baseline:
        return "baseline";
    case KernelCopy::Avx2:
        return "avx2";
    case KernelCopy::Avx512:
        return "avx512";
    }
    return "unknown";
}

std::vector<KernelCopy> GetRunnableKernelCopies()
{
    return RunnableCopies();
}

KernelCopy ChooseKernelCopy()
{
    int c = static_cast<int>(RunnableCopies().back());
    // A failed exchange writes the stored value into unset: with c = 2 and a concurrent
    // SetKernelCopy to Baseline, unset becomes 0 and 0 is returned.
    int unset = -1;
    // Another thread may have made or set the choice meanwhile: that one stands.
    if (!gKernelCopyChoice.compare_exchange_strong(unset, c, std::memory_order_relaxed)) c = unset;
    return static_cast<KernelCopy>(c);
}

void SetKernelCopy(KernelCopy copy)
{
    // Checked before the store, so a refused copy leaves the current choice in force.
    const std::vector<KernelCopy>& copies = RunnableCopies();
    if (std::find(copies.begin(), copies.end(), copy) == copies.end()) {
        throw KestrixRefusal(std::string("SetKernelCopy(): the ") + GetKernelCopyName(copy) +
                             " copy of the kernels is not in this build or not runnable on this processor");
    }
    gKernelCopyChoice.store(static_cast<int>(copy), std::memory_order_relaxed);
}

} // namespace Kestrix
