// The Quake character set and the text helpers: printable names, numbers, text made safe for the
// console and for pages. Depends on the standard library only.
#pragma once

#include <array>
#include <string>
#include <string_view>

// Printable form of each of the 256 Quake characters.
extern const std::array<unsigned char, 256> quascii;

// A copy of s. Every owned copy of a text goes through here, so running out of memory is reported
// in one way (std::bad_alloc, turned into the memory message by the run).
std::string cpystr(std::string_view s);

// The byte value of c, 0 to 255, whatever the signedness of char.
int chartoi(char c);

// The printable form of a Quake name: each byte replaced through quascii, same length.
std::string textname(std::string_view name);

// Text from the log as the console may show it: each control byte (below 32, 127, and 128 to 159,
// which terminals also obey) written as "\xNN", so that a name cannot drive the operator's
// terminal; every other byte as it is.
std::string console_text(std::string_view text);

// Formats n in decimal ("%d").
std::string itos(int n);

// Formats n in decimal with at least four digits, zeros in front ("%04d").
std::string pad4(int n);

// Text made safe to stand in a page as text or as a quoted attribute value: & < > and " become
// entities.
std::string html_escape(std::string_view s);

// A relative or absolute file path made safe to stand in a page's quoted SRC or HREF and still
// name the same file: the bytes that a URL reads otherwise (blanks and control bytes, bytes above
// 127, " # % ? < > \ ^ ` { | } [ ], and a colon before the first slash, which would make a
// scheme) are percent-encoded, & becomes an entity. An ordinary path comes out as it stands.
std::string html_url(std::string_view path);
// Whether html_url leaves path as it stands.
bool html_url_plain(std::string_view path);
