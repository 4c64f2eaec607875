// A program that loads the library at run time, as plug-in hosts and
// language bindings do: the library must load (no static TLS, which a
// library loaded after start-up may not get), work on several threads and
// unload.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ORQTalverin5_Parsingva.h"
#include "fixture_file.h"

namespace {

using threads_test::Buffer;
using threads_test::load;

// Whether the loaded object whose name ends with `name` asks for static TLS.
bool asks_for_static_tls(const char* name) {
    struct Query {
        const char* name;
        bool found = false;
        bool static_tls = false;
    } query{name};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* q = static_cast<Query*>(data);
            const std::string object = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (object.size() < std::strlen(q->name) || object.compare(object.size() - std::strlen(q->name), std::string::npos, q->name) != 0)
                return 0;
            q->found = true;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
                const auto* dyn = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                for (; dyn->d_tag != DT_NULL; ++dyn)
                    if (dyn->d_tag == DT_FLAGS && (dyn->d_un.d_val & DF_STATIC_TLS) != 0) q->static_tls = true;
            }
            return 1;
        },
        &query);
    EXPECT_TRUE(query.found) << name;
    return query.static_tls;
}

template <class F>
F symbol(void* library, const char* name) {
    void* p = dlsym(library, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
}

TEST(Dlopen, LoadsWorksOnThreadsAndUnloads) {
    void* library = dlopen(TALVERIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const std::string path = TALVERIN_LIBRARY;
    EXPECT_FALSE(asks_for_static_tls(path.substr(path.rfind('/')).c_str()));

    const auto decode = symbol<decltype(&DecodeCRL)>(library, "DecodeCRL");
    const auto record = symbol<decltype(&GetCRLRecord)>(library, "GetCRLRecord");
    const auto release = symbol<decltype(&CRLBasicStructDestructor)>(library, "CRLBasicStructDestructor");
    const Buffer text = load("crl/complete_pem.crl");
    const auto length = static_cast<std::int32_t>(text.size());
    CRLBasicStruct crl{};
    ASSERT_EQ(decode(text.data(), length, &crl), TALVERIN_OK);
    // The listing cursor is per thread: each walks the whole list.
    std::vector<int> counts(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < counts.size(); ++t)
        threads.emplace_back([&, t] {
            CRLRecordStruct r;
            while (record(text.data(), length, counts[t] + 1, &r) == TALVERIN_OK) ++counts[t];
        });
    for (std::thread& t : threads) t.join();
    for (int count : counts) EXPECT_EQ(count, counts.front());
    EXPECT_GT(counts.front(), 0);
    EXPECT_EQ(release(&crl), TALVERIN_OK);
    EXPECT_EQ(dlclose(library), 0);
}

}  // namespace
