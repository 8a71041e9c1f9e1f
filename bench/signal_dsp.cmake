# DSP benchmarks of the signal library: the FFT against FFTW3 (when found) and one block
# through the calculator.
if(TARGET PkgConfig::FFTW3)
  jx_bench(bench_signal_dsp SOURCES ${CMAKE_SOURCE_DIR}/bench/signal_dsp.cpp DEPS jx_signal PkgConfig::FFTW3)
  if(TARGET bench_signal_dsp)
    target_compile_definitions(bench_signal_dsp PRIVATE JX_HAVE_FFTW3=1)
  endif()
else()
  jx_bench(bench_signal_dsp SOURCES ${CMAKE_SOURCE_DIR}/bench/signal_dsp.cpp DEPS jx_signal)
endif()
