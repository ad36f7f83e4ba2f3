#pragma once
// Exported API of the workbench core library; everything else in it stays hidden.
#if defined(_WIN32)
#  if defined(TESSALY_WORKBENCH_CORE_BUILD)
#    define WORKBENCH_CORE_API __declspec(dllexport)
#  else
#    define WORKBENCH_CORE_API __declspec(dllimport)
#  endif
#else
#  define WORKBENCH_CORE_API __attribute__((visibility("default")))
#endif
