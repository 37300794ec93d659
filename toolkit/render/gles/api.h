/*
 * Declares tables of EGL and OpenGL ES function pointers, each built from an X-macro list. A list
 * is expanded once here to declare the fields and again in api.cpp to resolve and clear them, so
 * an entry added to a list gets its field, its lookup and its reset together. Egl is loaded first
 * from the library, and Gl is then filled through an eglGetProcAddress-typed function. DriverWork
 * marks spans where the driver's own allocations should not count as leaks.
 */
#pragma once
// The EGL and OpenGL ES 3 entry points, resolved at run time: libEGL is
// opened with dlopen and every GL function comes through eglGetProcAddress,
// so nothing links against either library and a machine without them loads
// the toolkit all the same. The headers serve for types and constants only.
#ifndef EGL_EGL_PROTOTYPES
#define EGL_EGL_PROTOTYPES 0
#endif
#ifndef GL_GLES_PROTOTYPES
// With both prototype switches at 0 the Khronos headers declare only the PFN pointer types and
// constants, so a direct call to an egl or gl function does not compile; the #ifndef guards keep a
// value the build already set.
#define GL_GLES_PROTOTYPES 0
#endif
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <string>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace toolkit::render::gles {

// Held while the GL driver works: what it allocates (its shader compiler's
// caches, its threads' state) it keeps and frees on its own terms, which a
// leak checker run at exit would take for leaks of ours.
#if defined(__SANITIZE_ADDRESS__)
using DriverWork = __lsan::ScopedDisabler;
#else
// Without AddressSanitizer the type is empty, so `DriverWork driver;` in a scope does nothing;
// with it, the object turns leak detection off until the scope ends.
struct DriverWork {};
#endif

// Exported by every libEGL.
#define TOOLKIT_EGL_CORE(X)                                  \
  X(PFNEGLGETPROCADDRESSPROC, GetProcAddress)                \
  X(PFNEGLGETERRORPROC, GetError)                            \
  X(PFNEGLGETDISPLAYPROC, GetDisplay)                        \
  X(PFNEGLINITIALIZEPROC, Initialize)                        \
  X(PFNEGLTERMINATEPROC, Terminate)                          \
  X(PFNEGLQUERYSTRINGPROC, QueryString)                      \
  X(PFNEGLCHOOSECONFIGPROC, ChooseConfig)                    \
  X(PFNEGLGETCONFIGATTRIBPROC, GetConfigAttrib)              \
  X(PFNEGLBINDAPIPROC, BindAPI)                              \
  X(PFNEGLCREATECONTEXTPROC, CreateContext)                  \
  X(PFNEGLDESTROYCONTEXTPROC, DestroyContext)                \
  X(PFNEGLMAKECURRENTPROC, MakeCurrent)                      \
  X(PFNEGLCREATEPBUFFERSURFACEPROC, CreatePbufferSurface)    \
  X(PFNEGLCREATEWINDOWSURFACEPROC, CreateWindowSurface)      \
  X(PFNEGLDESTROYSURFACEPROC, DestroySurface)                \
  X(PFNEGLSWAPBUFFERSPROC, SwapBuffers)                      \
  X(PFNEGLSWAPINTERVALPROC, SwapInterval)                    \
  X(PFNEGLQUERYSURFACEPROC, QuerySurface)                    \
  X(PFNEGLSURFACEATTRIBPROC, SurfaceAttrib)                  \
  X(PFNEGLRELEASETHREADPROC, ReleaseThread)

// Extensions; null where the implementation lacks them.
#define TOOLKIT_EGL_EXTENSIONS(X)                                              \
  X(PFNEGLGETPLATFORMDISPLAYEXTPROC, GetPlatformDisplayEXT)                    \
  X(PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC, CreatePlatformWindowSurfaceEXT)  \
  X(PFNEGLQUERYDEVICESEXTPROC, QueryDevicesEXT)                                \
  X(PFNEGLQUERYDEVICESTRINGEXTPROC, QueryDeviceStringEXT)

// Each field is named after its EGL function without the egl prefix. After a successful load every
// core field and library are non-null. An extension field stays null where the implementation
// lacks it, so callers test it before use. After a failed load or an unload everything is null.
struct Egl {
// Every pointer starts null, so a table that was never loaded looks the same as an unloaded one.
#define TOOLKIT_DECLARE(type, name) type name = nullptr;
  // For example X(PFNEGLGETDISPLAYPROC, GetDisplay) becomes the field `PFNEGLGETDISPLAYPROC
  // GetDisplay = nullptr;`, and the same lists drive load and unload, so the three stay in step.
  TOOLKIT_EGL_CORE(TOOLKIT_DECLARE)
  TOOLKIT_EGL_EXTENSIONS(TOOLKIT_DECLARE)
#undef TOOLKIT_DECLARE
  void* library = nullptr;

  // Opens the library and resolves the table; false (with the reason) when
  // the library or one of its core functions is missing.
  bool load(const std::string& library_name, std::string& why);
  // Nulls every function pointer and the handle without closing the library; load calls it before
  // opening and when a core lookup fails, and it may be called on a table never loaded.
  void unload();
};

// One signature, a GLenum returned from no arguments, serves both glGetGraphicsResetStatus and its
// EXT-suffixed form, which Gl::load tries in that order.
typedef GLenum(GL_APIENTRYP PFNTOOLKITGETGRAPHICSRESETSTATUSPROC)(void);

// Each entry resolves as gl plus its name, for example Viewport as glViewport. Gl::load walks them
// in this order and reports the first one absent, so every entry here is required.
#define TOOLKIT_GL_FUNCTIONS(X)                                      \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                           \
  X(PFNGLATTACHSHADERPROC, AttachShader)                             \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                 \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                 \
  X(PFNGLBINDBUFFERRANGEPROC, BindBufferRange)                       \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                       \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                     \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                               \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                       \
  X(PFNGLBLENDFUNCPROC, BlendFunc)                                   \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                   \
  X(PFNGLBUFFERDATAPROC, BufferData)                                 \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                           \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)         \
  X(PFNGLCLEARPROC, Clear)                                           \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                 \
  X(PFNGLCLEARSTENCILPROC, ClearStencil)                             \
  X(PFNGLCOLORMASKPROC, ColorMask)                                   \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                           \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                           \
  X(PFNGLCREATESHADERPROC, CreateShader)                             \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                           \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                 \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                           \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)               \
  X(PFNGLDELETESHADERPROC, DeleteShader)                             \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                         \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                 \
  X(PFNGLDISABLEPROC, Disable)                                       \
  X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced)               \
  X(PFNGLDRAWELEMENTSPROC, DrawElements)                             \
  X(PFNGLENABLEPROC, Enable)                                         \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)       \
  X(PFNGLFINISHPROC, Finish)                                         \
  X(PFNGLFLUSHPROC, Flush)                                           \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)       \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                 \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                       \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                     \
  X(PFNGLGENTEXTURESPROC, GenTextures)                               \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                       \
  X(PFNGLGETERRORPROC, GetError)                                     \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                               \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                   \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                             \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                     \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                               \
  X(PFNGLGETSTRINGPROC, GetString)                                   \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)             \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                 \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                               \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                               \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                 \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)               \
  X(PFNGLSCISSORPROC, Scissor)                                       \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                             \
  X(PFNGLSTENCILFUNCPROC, StencilFunc)                               \
  X(PFNGLSTENCILMASKPROC, StencilMask)                               \
  X(PFNGLSTENCILOPPROC, StencilOp)                                   \
  X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate)                   \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                 \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                           \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                           \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                   \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                                   \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)               \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                 \
  X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)               \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)               \
  X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer)             \
  X(PFNGLVIEWPORTPROC, Viewport)

// Holds no library handle: every pointer comes from the function given to load. After a true
// return every listed field is non-null and only GetGraphicsResetStatus may be null. After a false
// return the table is left partly filled, not cleared.
struct Gl {
// Same expansion as in Egl: each listed function becomes a pointer field that starts null.
#define TOOLKIT_DECLARE(type, name) type name = nullptr;
  TOOLKIT_GL_FUNCTIONS(TOOLKIT_DECLARE)
#undef TOOLKIT_DECLARE
  // Reports a lost context where the implementation offers robustness; null otherwise.
  PFNTOOLKITGETGRAPHICSRESETSTATUSPROC GetGraphicsResetStatus = nullptr;

  // Resolves every function through `get`; false (with the first missing name) when one is absent.
  bool load(PFNEGLGETPROCADDRESSPROC get, std::string& why);
};

}  // namespace toolkit::render::gles
