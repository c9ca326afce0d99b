// The custom actions of the launcher's Windows Installer package (installer-actions.dll, stored in
// the package's Binary table and run by the Windows Installer, never installed).

#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>

namespace {

// The value of the installer property `name`; empty when it is not set.
std::wstring property(MSIHANDLE session, const wchar_t* name) {
  wchar_t none[1] = L"";
  DWORD length = 0;
  if (MsiGetPropertyW(session, name, none, &length) != ERROR_MORE_DATA)
    return {};
  std::wstring value(length + 1, L'\0');
  length = static_cast<DWORD>(value.size());
  if (MsiGetPropertyW(session, name, value.data(), &length) != ERROR_SUCCESS)
    return {};
  value.resize(length);
  return value;
}

}  // namespace

// Shows the text of WEBVIEW2_MISSING_TEXT as a warning (a message box with OK in a full or basic
// interface, a line of the log in a silent install) and lets the installation go on whatever the
// user answers: the launcher is installed, and opens once the runtime is there.
extern "C" __declspec(dllexport) UINT __stdcall WarnWithoutWebView2Runtime(MSIHANDLE session) {
  const std::wstring text = property(session, L"WEBVIEW2_MISSING_TEXT");
  MSIHANDLE record = MsiCreateRecord(0);
  if (record == 0)
    return ERROR_SUCCESS;
  // Field 0 is the message's template: brackets in it would be read as references.
  MsiRecordSetStringW(record, 0, text.c_str());
  MsiProcessMessage(session,
                    static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_WARNING | MB_OK | MB_ICONWARNING),
                    record);
  MsiCloseHandle(record);
  return ERROR_SUCCESS;
}
