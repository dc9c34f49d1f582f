// The run's log: UTF-8 text, one line per event, each with its local date and
// time ("2024-05-01 12:34:56.789  Service started: WrenService"). Only
// /LOG opens one; without it every call here does nothing. A log that
// cannot be opened or written changes nothing else: the run goes on.
//
// Any thread may log: each line is one append to the end of the file, so
// lines of the engine and of the GUI thread never mix. Nothing secret is
// ever handed to it (the service account's password stays out).
#pragma once

#include <windows.h>

#include <string>

namespace wren {

// Creates (or replaces) the log at path; false when it cannot.
bool openlog(const std::wstring& path);
void closelog();
bool logging();

void logevent(const std::wstring& text);
// lead, then text: "File deleted: C:\...". The lead is a short ASCII text of
// the program's own, kept in 8 bits; the log writes it as it is.
void logevent(const char* lead, const std::wstring& text);
// 8-bit text (record fields, registry names) in the system code page.
void logansi(const std::string& text);
// A text of the program's own: made into a string only when a log is open.
void logansi(const char* text);
// text, then the failure on record (lastfailure, failure.h), as
// "text: CreateFile failed with error 5: Access is denied."; text alone
// when none is recorded.
void logfailure(const std::wstring& text);
void logfailure(const char* lead, const std::wstring& text);
// The failure on record as "CreateFile failed with error 5: Access is
// denied."; empty when none is recorded.
std::wstring failuredescription();

// A key as the log names it: "HKEY_LOCAL_MACHINE" (or another root the
// installer writes below), a backslash and the key.
std::wstring keyname(HKEY root, const std::string& key);
// The same in 8 bits, for a caller that adds to it before widening.
std::string ansikeyname(HKEY root, const std::string& key);
// A value as the log names it: its key, a backslash and its name, or
// "(default)" for the unnamed value.
std::string ansivaluename(HKEY root, const std::string& key, const char* name);

}  // namespace wren
