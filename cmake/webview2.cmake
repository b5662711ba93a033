# The WebView2 SDK for the Windows build: the NuGet package Microsoft.Web.WebView2 at one
# pinned version, restored by `dotnet restore` into the build folder when the build is
# configured (never committed). It gives the header the host compiles against and the
# x64 WebView2Loader.dll that ships beside larkspan.exe. NuGet checks the package's
# signature and hash on restore.
#
# Defines the interface target webview2_sdk (include folders) and WEBVIEW2_LOADER_DLL.
set(LARKSPAN_WEBVIEW2_VERSION 1.0.3719.77)
set(_webview2_dir ${CMAKE_BINARY_DIR}/webview2)
set(_webview2_root ${_webview2_dir}/packages/microsoft.web.webview2/${LARKSPAN_WEBVIEW2_VERSION})

if(NOT EXISTS ${_webview2_root}/build/native/include/WebView2.h
   OR NOT EXISTS ${_webview2_root}/build/native/x64/WebView2Loader.dll)
  find_program(LARKSPAN_DOTNET dotnet)
  if(NOT LARKSPAN_DOTNET)
    message(FATAL_ERROR "The Windows build needs the .NET SDK (dotnet) to fetch the WebView2 SDK from NuGet")
  endif()
  # A project that only downloads the package: no build, no framework packages.
  file(WRITE ${_webview2_dir}/fetch/webview2-sdk.csproj
"<Project Sdk=\"Microsoft.NET.Sdk\">
  <PropertyGroup>
    <TargetFramework>net10.0</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageDownload Include=\"Microsoft.Web.WebView2\" Version=\"[${LARKSPAN_WEBVIEW2_VERSION}]\" />
  </ItemGroup>
</Project>
")
  message(STATUS "Fetching the WebView2 SDK ${LARKSPAN_WEBVIEW2_VERSION} from NuGet")
  execute_process(
    COMMAND ${LARKSPAN_DOTNET} restore ${_webview2_dir}/fetch/webview2-sdk.csproj
            --packages ${_webview2_dir}/packages --nologo
    RESULT_VARIABLE _webview2_status
    OUTPUT_VARIABLE _webview2_output
    ERROR_VARIABLE _webview2_output)
  if(NOT _webview2_status EQUAL 0 OR NOT EXISTS ${_webview2_root}/build/native/include/WebView2.h)
    message(FATAL_ERROR "Could not fetch the WebView2 SDK ${LARKSPAN_WEBVIEW2_VERSION}:\n${_webview2_output}")
  endif()
endif()

# The header includes "EventToken.h"; mingw-w64 names that header in lower case, and
# the file system here tells the two apart.
file(WRITE ${_webview2_dir}/shim/EventToken.h "#include <eventtoken.h>\n")

add_library(webview2_sdk INTERFACE)
# SYSTEM: the generated header's own pragmas and style are not this project's warnings.
target_include_directories(webview2_sdk SYSTEM INTERFACE ${_webview2_root}/build/native/include ${_webview2_dir}/shim)
set(WEBVIEW2_LOADER_DLL ${_webview2_root}/build/native/x64/WebView2Loader.dll)

# The runtime version this SDK was made for, which the environment options announce.
file(STRINGS ${_webview2_root}/build/native/include/WebView2EnvironmentOptions.h _webview2_target
     REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX MATCH "[0-9][0-9.]+" _webview2_target "${_webview2_target}")
if(NOT _webview2_target)
  message(FATAL_ERROR "The WebView2 SDK ${LARKSPAN_WEBVIEW2_VERSION} names no target runtime version")
endif()
target_compile_definitions(webview2_sdk INTERFACE LARKSPAN_WEBVIEW2_TARGET_VERSION=L"${_webview2_target}")
set(WEBVIEW2_HEADER ${_webview2_root}/build/native/include/WebView2.h)
