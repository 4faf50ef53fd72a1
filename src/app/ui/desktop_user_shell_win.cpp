/*
 * Walks through COM from the list of shell windows to the desktop's window, its browser, its view
 * and the application object behind that, then calls ShellExecute on the last one. Each interface
 * pointer goes into a Com holder once its call has succeeded, so an early return releases what was
 * gathered so far. The calling thread needs COM initialised beforehand, as nothing here does it;
 * otherwise the first step fails and open() answers false.
 */
#include "desktop_user_shell.h"

#include <windows.h>
#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <memory>

namespace qrion {
namespace {

// Gives back the one reference a holder owns; unique_ptr does not call it for a null pointer.
struct Release {
    void operator()(IUnknown *object) const { object->Release(); }
};
template <typename T>
using Com = std::unique_ptr<T, Release>;

// The holder owns the reference that QueryInterface added, independently of the object passed in.
// Null when that object is null or lacks the interface, so callers can chain without checking
// first.
template <typename T>
Com<T> query(IUnknown *object)
{
    T *out = nullptr;
    if (!object || FAILED(object->QueryInterface(__uuidof(T), reinterpret_cast<void **>(&out))))
        return nullptr;
    return Com<T>(out);
}

// The Shell.Application object of the desktop window, which lives in
// Explorer's process.
Com<IShellDispatch2> desktopShellDispatch()
{
    IShellWindows *windowsRaw = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                reinterpret_cast<void **>(&windowsRaw))))
        return nullptr;
    const Com<IShellWindows> windows(windowsRaw);
    VARIANT location;
    VariantInit(&location);
    location.vt = VT_I4;
    location.lVal = CSIDL_DESKTOP;
    VARIANT empty;
    VariantInit(&empty);
    LONG window = 0;
    IDispatch *desktopRaw = nullptr;
    // Compared with S_OK because FAILED() would also let S_FALSE through, a success code that does
    // not promise a window.
    if (windows->FindWindowSW(&location, &empty, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, &desktopRaw) != S_OK)
        return nullptr;
    const Com<IDispatch> desktop(desktopRaw);
    const auto services = query<IServiceProvider>(desktop.get());
    IShellBrowser *browserRaw = nullptr;
    if (!services
        || FAILED(
            services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, reinterpret_cast<void **>(&browserRaw))))
        return nullptr;
    const Com<IShellBrowser> browser(browserRaw);
    IShellView *viewRaw = nullptr;
    if (FAILED(browser->QueryActiveShellView(&viewRaw)))
        return nullptr;
    const Com<IShellView> view(viewRaw);
    IDispatch *backgroundRaw = nullptr;
    // SVGIO_BACKGROUND asks for the object of the view itself, not of the items shown in it.
    if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, reinterpret_cast<void **>(&backgroundRaw))))
        return nullptr;
    const Com<IDispatch> background(backgroundRaw);
    const auto folderView = query<IShellFolderViewDual>(background.get());
    IDispatch *applicationRaw = nullptr;
    if (!folderView || FAILED(folderView->get_Application(&applicationRaw)))
        return nullptr;
    const Com<IDispatch> application(applicationRaw);
    // The result has its own reference, so the locals, released on return, do not take it with
    // them.
    return query<IShellDispatch2>(application.get());
}

} // namespace

bool DesktopUserShell::open(const QString &url)
{
    const Com<IShellDispatch2> shell = desktopShellDispatch();
    if (!shell)
        return false;
    // Automation calls take a BSTR, which has to be allocated and freed by the caller. The cast
    // holds because QString and OLECHAR both use 16-bit units on Windows, and utf16() ends with
    // the zero that SysAllocString looks for.
    BSTR file = SysAllocString(reinterpret_cast<const OLECHAR *>(url.utf16()));
    // An empty variant stands for an omitted argument: no parameters, no folder and the default
    // verb.
    VARIANT none;
    VariantInit(&none);
    VARIANT show;
    VariantInit(&show);
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    const HRESULT result = shell->ShellExecute(file, none, none, none, show);
    SysFreeString(file);
    // Success means that the shell accepted the call, not that a page has loaded.
    return SUCCEEDED(result);
}

} // namespace qrion
