// Saving a report to a file, whole or not at all.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tk {

// Turns a block of report bytes (whole lines, CP950 with CR LF) into the bytes
// the file gets and answers them; they may lie in `buffer`, which the
// converter may keep as large as it likes (a save hands it the same buffer
// again every other block, so that it is allocated once). A save calls it on
// a thread of its own, one block at a time and in order; an exception it
// throws comes out of the save. An empty function writes the report as it is.
using SaveConverter = std::function<std::string_view(std::string_view block, std::string& buffer)>;
// Told how many of the report's bytes are written so far, on the saving
// thread: at the start, every few megabytes and at the end; returns false to
// cancel the save.
using SaveProgress = std::function<bool(std::size_t done, std::size_t total)>;

// The converter for a report saved as UTF-8 with LF line ends: each CR LF
// becomes LF (a lone CR or LF stays), each CP950 character its UTF-8 form,
// and a byte that starts no character U+FFFD. The answer lies in `buffer`
// and holds until the buffer's next use.
std::string_view Utf8WithLf(std::string_view block, std::string& buffer);

// Writes the report to an open file, converted block by block: no second copy
// of it is ever whole. Returns 0 or the errno value (ECANCELED for a cancel).
int WriteReport(int fd, std::string_view report, const SaveConverter& convert = {},
                const SaveProgress& progress = {});

// Writes the report into a new temporary file in the target's folder, puts
// it on the disk, and only then renames it to the target, so that the target
// is either the whole report or what it was before: a full disk, a folder
// that cannot be written or a cancel leave no partial file behind. Returns 0,
// or the errno value of the step that failed (ECANCELED for a cancel).
int SaveReport(const std::string& path, std::string_view report, const SaveConverter& convert = {},
               const SaveProgress& progress = {});

}  // namespace tk
