// Helpers of the fuzz targets: a scratch working directory laid out like a run's, inputs written to
// files, the run's process-wide state put back as a run starts, and checks that stop the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Makes a fresh scratch folder (removed at exit) and works in it; dir_path names "html" and its
// "images" folder in it, both made, with an empty "files.dat"; the example "conchars.gif" is the
// console font. Called from LLVMFuzzerInitialize with its arguments, before the fuzzer reads them:
// those that name files or folders (corpora, inputs, where artifacts go) are made absolute, so
// they still mean what they meant.
void enter_scratch(int* argc, char*** argv);

// The bytes of an input.
std::string_view as_text(const std::uint8_t* data, std::size_t size);

// Writes content to path, emptied first; stops the process when it cannot.
void put_file(const std::string& path, std::string_view content);

// The whole content of path; stops the process when it cannot be read.
std::string file_text(const std::string& path);

// The model cleared of every player, a registry loaded from the empty "files.dat" of the image
// folder, no map name, no line, no maps counted, the font not yet complained about.
void reset_run();

// A property of the code under test: when it does not hold, says which and aborts, so that the
// fuzzer keeps the input that broke it.
void require(bool holds, const char* property);
