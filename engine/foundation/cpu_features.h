#pragma once

namespace qvl {

// The vector instruction sets this processor runs, for the loops that have wider forms beside the
// plain one. Asked once.
struct CpuFeatures {
  bool avx = false;
  bool avx512 = false;  // AVX-512 Foundation
};

inline const CpuFeatures& cpuFeatures() {
  static const CpuFeatures features = [] {
    CpuFeatures found;
#if defined(__x86_64__)
    __builtin_cpu_init();  // needed before the query when it runs during static initialisation
    found.avx = __builtin_cpu_supports("avx") != 0;
    found.avx512 = __builtin_cpu_supports("avx512f") != 0;
#endif
    return found;
  }();
  return features;
}

inline bool cpuHasAvx() { return cpuFeatures().avx; }
inline bool cpuHasAvx512() { return cpuFeatures().avx512; }

}  // namespace qvl
