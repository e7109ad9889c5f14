// Owners for the Win32 handles the Windows programs hold: each is closed exactly once, on every
// path.
#pragma once

#include <windows.h>

template <typename Traits>
class Owned {
  public:
    using Type = typename Traits::Type;

    Owned() = default;
    explicit Owned(Type value) : value_(value) {}
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept : value_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    Type get() const { return value_; }
    explicit operator bool() const { return Traits::Valid(value_); }
    Type release() {
        const Type value = value_;
        value_ = Traits::Invalid();
        return value;
    }
    // False when closing failed (a file's last buffered write can fail here).
    bool reset(Type value = Traits::Invalid()) {
        bool closed = true;
        if (Traits::Valid(value_)) closed = Traits::Close(value_);
        value_ = value;
        return closed;
    }
    // For calls that hand the handle back through a pointer.
    Type* out() {
        reset();
        return &value_;
    }

  private:
    Type value_ = Traits::Invalid();
};

struct KernelHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static bool Close(Type h) { return CloseHandle(h) != 0; }
};

struct FindHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Valid(Type h) { return h != INVALID_HANDLE_VALUE; }
    static bool Close(Type h) { return FindClose(h) != 0; }
};

struct ServiceHandleTraits {
    using Type = SC_HANDLE;
    static Type Invalid() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static bool Close(Type h) { return CloseServiceHandle(h) != 0; }
};

struct RegistryKeyTraits {
    using Type = HKEY;
    static Type Invalid() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static bool Close(Type h) { return RegCloseKey(h) == ERROR_SUCCESS; }
};

struct MappedViewTraits {
    using Type = void*;
    static Type Invalid() { return nullptr; }
    static bool Valid(Type p) { return p != nullptr; }
    static bool Close(Type p) { return UnmapViewOfFile(p) != 0; }
};

struct LibraryTraits {
    using Type = HMODULE;
    static Type Invalid() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static bool Close(Type h) { return FreeLibrary(h) != 0; }
};

// Fonts, brushes, bitmaps and the other objects DeleteObject ends.
template <typename Handle>
struct GdiObjectTraits {
    using Type = Handle;
    static Type Invalid() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static bool Close(Type h) { return DeleteObject(h) != 0; }
};

// A device context made for drawing off screen (CreateCompatibleDC), not one borrowed from a
// window.
struct MemoryDcTraits {
    using Type = HDC;
    static Type Invalid() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static bool Close(Type h) { return DeleteDC(h) != 0; }
};

// One reference to a global atom; GlobalDeleteAtom answers 0 when it succeeded.
struct GlobalAtomTraits {
    using Type = ATOM;
    static Type Invalid() { return 0; }
    static bool Valid(Type a) { return a != 0; }
    static bool Close(Type a) { return GlobalDeleteAtom(a) == 0; }
};

using UniqueHandle = Owned<KernelHandleTraits>;  // files, mappings, processes, tokens
using FindHandle = Owned<FindHandleTraits>;
using ServiceHandle = Owned<ServiceHandleTraits>;
using RegistryKey = Owned<RegistryKeyTraits>;
using MappedView = Owned<MappedViewTraits>;
using LibraryHandle = Owned<LibraryTraits>;
using FontHandle = Owned<GdiObjectTraits<HFONT>>;
using BrushHandle = Owned<GdiObjectTraits<HBRUSH>>;
using BitmapHandle = Owned<GdiObjectTraits<HBITMAP>>;
using MemoryDc = Owned<MemoryDcTraits>;
using GlobalAtom = Owned<GlobalAtomTraits>;

// A device context borrowed from a window (the screen for null), given back on every path.
class WindowDc {
  public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDc() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

  private:
    HWND window_;
    HDC dc_;
};
