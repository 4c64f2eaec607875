// The six input file slots: choosing a file into a slot and loading a slot's
// file whole into memory.
#include "InputFileSlot.h"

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

    std::FILE* file = std::fopen(path->c_str(), "rb");
    if (file == nullptr) {
        MessageBox("open file error");
        tk::ExitProcess(0);
    }
    const int64_t size = MeasureFileSize(file);
    std::fclose(file);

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
    std::FILE* file = std::fopen(slot.path.c_str(), "rb");
    if (file == nullptr) {
        MessageBox(openFailureText);
        tk::ExitProcess(0);
    }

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

void CCertParsingDlg::OnChooseCertificate()
{
    ChooseInputFile(g_certificateSlot, IDC_EDIT_CERT_PATH, kCertificateFilter);
}

void CCertParsingDlg::OnChooseCertificateCA()
{
    ChooseInputFile(g_certificateCASlot, IDC_EDIT_CERT_CA_PATH, kCertificateFilter);
}

void CCertParsingDlg::OnChooseCRL()
{
    ChooseInputFile(g_crlSlot, IDC_EDIT_CRL_PATH, kCRLFilter);
}

void CCertParsingDlg::OnChooseCRLCA()
{
    ChooseInputFile(g_crlCASlot, IDC_EDIT_CRL_CA_PATH, kCertificateFilter);
}

void CCertParsingDlg::OnChooseCompleteCRL()
{
    ChooseInputFile(g_completeCRLSlot, IDC_EDIT_COMPLETE_CRL_PATH, kCRLFilter);
}

void CCertParsingDlg::OnChooseDeltaCRL()
{
    ChooseInputFile(g_deltaCRLSlot, IDC_EDIT_DELTA_CRL_PATH, kCRLFilter);
}
