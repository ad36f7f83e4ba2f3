#pragma once
// Exported API of the platform libraries (the stand-ins shared by host and add-in).
#if defined(_WIN32)
#  if defined(TESSALY_PLATFORM_BUILD)
#    define PLATFORM_API __declspec(dllexport)
#  else
#    define PLATFORM_API __declspec(dllimport)
#  endif
#  if defined(TESSALY_VCL_BUILD)
#    define VCL_API __declspec(dllexport)
#  else
#    define VCL_API __declspec(dllimport)
#  endif
#else
#  define PLATFORM_API __attribute__((visibility("default")))
#  define VCL_API __attribute__((visibility("default")))
#endif
