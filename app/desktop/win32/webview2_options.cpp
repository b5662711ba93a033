#include "webview2_options.h"

#include <string>
#include <vector>

#include "pages/ui_origin.h"
#include "text.h"

namespace larkspan::win32 {

namespace {

class SchemeRegistration final
    : public ComObject<ICoreWebView2CustomSchemeRegistration, IID_ICoreWebView2CustomSchemeRegistration> {
 public:
  explicit SchemeRegistration(std::wstring name) : name_(std::move(name)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return give(name_, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override { return get(secure_, value); }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override { return put(secure_, value); }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override { return get(authority_, value); }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override { return put(authority_, value); }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    if (origins_.empty()) return S_OK;
    auto* list = static_cast<LPWSTR*>(::CoTaskMemAlloc(origins_.size() * sizeof(LPWSTR)));
    if (list == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < origins_.size(); ++i) list[i] = give_string(origins_[i]);
    *count = static_cast<UINT32>(origins_.size());
    *origins = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    origins_.assign(origins, origins + count);
    return S_OK;
  }

 private:
  static HRESULT give(const std::wstring& value, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = give_string(value);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT get(BOOL value, BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
  }
  static HRESULT put(BOOL& field, BOOL value) {
    field = value;
    return S_OK;
  }

  std::wstring name_;
  BOOL secure_ = FALSE;
  BOOL authority_ = FALSE;
  std::vector<std::wstring> origins_;
};

// The base options and the fourth version (custom schemes) on one object. The engine
// asks for the other versions too and is told there are none.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions4 {
 public:
  EnvironmentOptions() {
    ComPtr<ICoreWebView2CustomSchemeRegistration> scheme;
    scheme.Attach(new SchemeRegistration(widen(pages::ui_scheme)));
    scheme->put_TreatAsSecure(TRUE);
    scheme->put_HasAuthorityComponent(TRUE);
    schemes_.push_back(scheme);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_ICoreWebView2EnvironmentOptions) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (iid == IID_ICoreWebView2EnvironmentOptions4) {
      *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return give(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    return put(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return put(language_, value); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return give(version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return put(version_, value);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

  HRESULT STDMETHODCALLTYPE
  GetCustomSchemeRegistrations(UINT32* count, ICoreWebView2CustomSchemeRegistration*** list) override {
    if (count == nullptr || list == nullptr) return E_POINTER;
    auto* out = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        ::CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (out == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < schemes_.size(); ++i) {
      out[i] = schemes_[i].Get();
      out[i]->AddRef();
    }
    *count = static_cast<UINT32>(schemes_.size());
    *list = out;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  SetCustomSchemeRegistrations(UINT32 count, ICoreWebView2CustomSchemeRegistration** list) override {
    schemes_.assign(list, list + count);
    return S_OK;
  }

 private:
  ~EnvironmentOptions() = default;
  static HRESULT give(const std::wstring& value, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = give_string(value);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT put(std::wstring& field, LPCWSTR value) {
    field = value != nullptr ? value : L"";
    return S_OK;
  }

  std::atomic<ULONG> references_{1};
  std::wstring arguments_;
  std::wstring language_;
  std::wstring version_ = LARKSPAN_WEBVIEW2_TARGET_VERSION;
  std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options() {
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  options.Attach(new EnvironmentOptions());
  return options;
}

}  // namespace larkspan::win32
