// The six input file slots: choosing a file into a slot and loading a slot's
// file whole into memory.
#include "InputFileSlot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "TALVERIN_CERTPARSINGDlg.h"

InputFileSlot g_certificateSlot;
InputFileSlot g_certificateCASlot;
InputFileSlot g_crlSlot;
InputFileSlot g_crlCASlot;
InputFileSlot g_completeCRLSlot;
InputFileSlot g_deltaCRLSlot;

void LoadedFile::Release()
{
    std::free(data_);
    data_ = nullptr;
    length_ = 0;
}

namespace {

// A file opened for reading. Only a regular file has a size that seeking
// measures and bytes that end, so nothing else is handed on: a FIFO without
// a writer would hold the read (or, opened the ordinary way, the open)
// forever, and a FIFO with a writer, a socket, a device or a directory has
// no size to measure.
struct OpenedFile {
    enum class Kind { NotOpened, NotRegular, Regular } kind = Kind::NotOpened;
    std::FILE* file = nullptr;  // set for a regular file only; the caller closes it
};

OpenedFile OpenForReading(const std::string& path)
{
    // Without blocking, so a FIFO is opened at once and can be looked at.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0) {
        // A socket cannot be opened at all, yet it is there: it is refused
        // like every other thing that is not a file, and only what is not
        // there or may not be read takes the open-failure road.
        const bool there = stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
        return {there ? OpenedFile::Kind::NotRegular : OpenedFile::Kind::NotOpened, nullptr};
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return {OpenedFile::Kind::NotRegular, nullptr};
    }
    const int flags = fcntl(fd, F_GETFL);
    std::FILE* file = flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
                          ? nullptr
                          : fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        return {OpenedFile::Kind::NotOpened, nullptr};
    }
    return {OpenedFile::Kind::Regular, file};
}

// Size of an open file in bytes, in 64 bits so that a file of 4 GiB and more
// is never taken for a small one; -1 when it cannot be measured.
int64_t MeasureFileSize(std::FILE* file)
{
    if (fseeko(file, 0, SEEK_END) != 0) {
        return -1;
    }
    const off_t end = ftello(file);
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

}  // namespace

int CCertParsingDlg::ChooseInputFile(InputFileSlot& slot, int pathFieldId, const char* filter)
{
    const std::optional<std::string> path = tk::FileOpen(filter, true);
    if (!path) {
        return -1;
    }

    const OpenedFile opened = OpenForReading(*path);
    if (opened.kind == OpenedFile::Kind::NotOpened) {
        MessageBox("open file error");
        tk::ExitProcess(0);
    }
    // What is not a regular file counts as a size that cannot be measured.
    int64_t size = -1;
    if (opened.file != nullptr) {
        size = MeasureFileSize(opened.file);
        std::fclose(opened.file);
    }

    if (size < 0 || size > kMaxInputFileSize) {
        MessageBox("檔案太大不允許開啟(max : 200MB) !");
        return -1;
    }

    slot.path = *path;
    slot.size = static_cast<int32_t>(size);
    slot.chosen = true;
    SetDlgItemText(pathFieldId, *path);
    return 0;
}

bool CCertParsingDlg::LoadInputFile(InputFileSlot& slot, const char* openFailureText,
                                    const char* readFailureText, LoadedFile& out)
{
    out.Release();
    const OpenedFile opened = OpenForReading(slot.path);
    if (opened.kind == OpenedFile::Kind::NotOpened) {
        MessageBox(openFailureText);
        tk::ExitProcess(0);
    }
    if (opened.kind == OpenedFile::Kind::NotRegular) {
        // Replaced since it was chosen by something that is not a file.
        MessageBox(readFailureText);
        return false;
    }
    std::FILE* file = opened.file;

    // No size limit applies here, but the length travels to the library as a
    // signed 32-bit count and the buffer needs one byte more: a size that
    // cannot be measured or does not fit is a read failure, never a short
    // buffer.
    const int64_t size = MeasureFileSize(file);
    if (size < 0 || size >= std::numeric_limits<int32_t>::max()) {
        std::fclose(file);
        MessageBox(readFailureText);
        return false;
    }
    std::rewind(file);
    slot.size = static_cast<int32_t>(size);

    auto* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 1));
    if (buffer == nullptr) {
        std::fclose(file);
        MessageBox("malloc error");
        return false;
    }

    const size_t read = std::fread(buffer, 1, static_cast<size_t>(size), file);
    if (read != static_cast<size_t>(size)) {
        std::fclose(file);
        std::free(buffer);
        MessageBox(readFailureText);
        return false;
    }
    buffer[size] = 0;
    std::fclose(file);

    out.Adopt(buffer, slot.size);
    return true;
}
