// The six input files of the console.
#pragma once

#include <cstdint>
#include <string>

#include "Holdings.h"
#include "resource.h"

struct InputFileSlot {
    std::string path;     // full path as the file-open dialog returned it
    bool chosen = false;  // set by an accepted choice; nothing clears it
    int32_t size = 0;     // bytes, as last measured
};

extern InputFileSlot g_certificateSlot;
extern InputFileSlot g_certificateCASlot;
extern InputFileSlot g_crlSlot;
extern InputFileSlot g_crlCASlot;
extern InputFileSlot g_completeCRLSlot;
extern InputFileSlot g_deltaCRLSlot;

// A whole file in memory followed by one zero byte; length excludes it.
// Releases its bytes when destroyed or on Release().
class LoadedFile final : public Held {
public:
    LoadedFile() = default;
    ~LoadedFile() { Release(); }
    const uint8_t* Data() const { return data_; }
    int32_t Length() const { return length_; }
    bool Loaded() const { return data_ != nullptr; }
    void Release() override;
    // Takes ownership of a malloc'ed buffer.
    void Adopt(uint8_t* data, int32_t length) { Release(); data_ = data; length_ = length; }

private:
    uint8_t* data_ = nullptr;
    int32_t length_ = 0;
};

// The sizes the chooser accepts: 200 MB.
constexpr int64_t kMaxInputFileSize = 209715200;

constexpr const char* kCertificateFilter = "所有檔案(*.cer)|*.cer|";
constexpr const char* kCRLFilter = "所有檔案(*.crl)|*.crl|";

// The controls of each slot: the choose button that fills it, the path field
// that shows its path, and the filter of its file-open dialog.
struct SlotControls {
    InputFileSlot* slot;
    int chooseButtonId;
    int pathFieldId;
    const char* filter;
};
inline constexpr SlotControls kSlotControls[] = {
    {&g_certificateSlot, IDC_BTN_CHOOSE_CERT, IDC_EDIT_CERT_PATH, kCertificateFilter},
    {&g_certificateCASlot, IDC_BTN_CHOOSE_CERT_CA, IDC_EDIT_CERT_CA_PATH, kCertificateFilter},
    {&g_crlSlot, IDC_BTN_CHOOSE_CRL, IDC_EDIT_CRL_PATH, kCRLFilter},
    {&g_crlCASlot, IDC_BTN_CHOOSE_CRL_CA, IDC_EDIT_CRL_CA_PATH, kCertificateFilter},
    {&g_completeCRLSlot, IDC_BTN_CHOOSE_COMPLETE_CRL, IDC_EDIT_COMPLETE_CRL_PATH, kCRLFilter},
    {&g_deltaCRLSlot, IDC_BTN_CHOOSE_DELTA_CRL, IDC_EDIT_DELTA_CRL_PATH, kCRLFilter},
};
