#pragma once
// The small COM pieces the WebView2 host is built from: the SDK header, owning
// interface pointers, callback objects made from lambdas, and the engine's strings.
// The SDK's own helper library is not available to this compiler, so these stand in
// for the part of it the host needs.
#include <windows.h>
#include <objbase.h>
#include <wrl/client.h>

#include <WebView2.h>

#include <atomic>
#include <string>
#include <utility>

namespace larkspan::win32 {

using Microsoft::WRL::ComPtr;

// `from` asked for another of its interfaces; null when it has none.
template <class T>
ComPtr<T> query(IUnknown* from, REFIID iid) {
  ComPtr<T> result;
  if (from != nullptr) from->QueryInterface(iid, reinterpret_cast<void**>(result.GetAddressOf()));
  return result;
}

// The engine hands out strings allocated with CoTaskMemAlloc; this takes one over.
inline std::wstring take_string(LPWSTR text) {
  std::wstring result = text != nullptr ? std::wstring(text) : std::wstring();
  if (text != nullptr) ::CoTaskMemFree(text);
  return result;
}

// A copy the engine can take over (it frees it with CoTaskMemFree).
inline LPWSTR give_string(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
  return copy;
}

// Reference counting and QueryInterface for an object implementing one interface.
template <class Interface, const IID& Iid>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == Iid || iid == IID_IUnknown) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{1};
};

namespace detail {
template <class Method>
struct InvokeOf;
template <class C, class... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE C::*)(Args...)> {
  template <class Interface, const IID& Iid, class Function>
  class Handler final : public ComObject<Interface, Iid> {
   public:
    explicit Handler(Function function) : function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

   private:
    Function function_;
  };
};
}  // namespace detail

// A completion or event handler (any of the engine's I...Handler interfaces, which
// have one Invoke method) that calls `function` with Invoke's arguments. The caller
// holds the one reference it is created with.
template <class Interface, const IID& Iid, class Function>
ComPtr<Interface> make_handler(Function function) {
  using Handler =
      typename detail::InvokeOf<decltype(&Interface::Invoke)>::template Handler<Interface, Iid, Function>;
  ComPtr<Interface> handler;
  handler.Attach(new Handler(std::move(function)));
  return handler;
}

}  // namespace larkspan::win32
