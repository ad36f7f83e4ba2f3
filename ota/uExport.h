#pragma once
// The contract library's exported API; everything else in a shared library stays hidden.
#if defined(_WIN32)
#  if defined(TESSALY_OTA_BUILD)
#    define OTA_API __declspec(dllexport)
#  else
#    define OTA_API __declspec(dllimport)
#  endif
#else
#  define OTA_API __attribute__((visibility("default")))
#endif
