// The built executables as files: what they import and which resources they carry.

#include "tests/e2e/Driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A PE file's imports: DLL name (lower case) -> imported function names.
struct PeFile {
    std::vector<char> bytes;
    const IMAGE_NT_HEADERS64* nt = nullptr;

    explicit PeFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (bytes.size() < sizeof(IMAGE_DOS_HEADER)) return;
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
        nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + dos->e_lfanew);
    }

    // The file offset of a relative virtual address.
    const char* At(DWORD rva) const {
        const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
        for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
            if (rva >= section->VirtualAddress &&
                rva < section->VirtualAddress + section->Misc.VirtualSize)
                return bytes.data() + section->PointerToRawData + (rva - section->VirtualAddress);
        return nullptr;
    }

    std::map<std::string, std::set<std::string>> Imports() const {
        std::map<std::string, std::set<std::string>> imports;
        const DWORD rva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
        for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(At(rva)); d && d->Name; ++d) {
            auto& functions = imports[Lower(At(d->Name))];
            for (auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA64*>(
                     At(d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
                 thunk && thunk->u1.AddressOfData; ++thunk) {
                if (IMAGE_SNAP_BY_ORDINAL64(thunk->u1.Ordinal)) continue;
                functions.insert(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
                                     At(static_cast<DWORD>(thunk->u1.AddressOfData)))
                                     ->Name);
            }
        }
        return imports;
    }
};

const std::set<std::string> SystemDlls = {"kernel32.dll", "user32.dll", "gdi32.dll",
                                          "advapi32.dll", "comctl32.dll", "msvcrt.dll"};

std::string ThisExe() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

TEST(ExecutableTest, ProgramAndTestProgramsImportOnlyWindowsSystemDlls) {
    for (const std::string& exe : {e2e::BuiltExe("quorvel.exe"), e2e::BuiltExe("quorvel_broken.exe"),
                                   ThisExe()}) {
        SCOPED_TRACE(exe);
        const PeFile pe(exe);
        ASSERT_NE(pe.nt, nullptr);
        ASSERT_EQ(pe.nt->Signature, IMAGE_NT_SIGNATURE);
        ASSERT_EQ(pe.nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
        const auto imports = pe.Imports();
        EXPECT_FALSE(imports.empty());
        for (const auto& [dll, functions] : imports) EXPECT_TRUE(SystemDlls.count(dll)) << dll;
    }
}

TEST(ExecutableTest, ProgramIsAWindowsGuiProgramUsingOnlyFourRegistryFunctions) {
    const PeFile pe(e2e::BuiltExe("quorvel.exe"));
    ASSERT_NE(pe.nt, nullptr);
    EXPECT_EQ(pe.nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    // Never RegCreateKeyExA (a missing key stays missing) nor RegFlushKey.
    EXPECT_EQ(pe.Imports().at("advapi32.dll"),
              (std::set<std::string>{"RegCloseKey", "RegOpenKeyExA", "RegQueryValueExA",
                                     "RegSetValueExA"}));
}

using ResourceId = std::tuple<WORD, std::string, WORD>; // type, name (or "#n"), language

std::string NameOf(LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return name;
    std::string id = "#";
    id += std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return id;
}

class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_module = LoadLibraryExA(e2e::BuiltExe("quorvel.exe").c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override { FreeLibrary(m_module); }

    std::string Data(LPCSTR type, LPCSTR name, WORD language) const {
        HRSRC info = FindResourceExA(m_module, type, name, language);
        if (!info) return "";
        return std::string(static_cast<const char*>(LockResource(LoadResource(m_module, info))),
                           SizeofResource(m_module, info));
    }

    // Every resource: type, name, language -> size.
    std::map<ResourceId, DWORD> All() const {
        struct Walk {
            HMODULE module;
            std::map<ResourceId, DWORD> found;
            LPCSTR type, name;
        } walk{m_module, {}, nullptr, nullptr};
        EnumResourceTypesA(
            m_module,
            [](HMODULE m, LPSTR type, LONG_PTR p) -> BOOL {
                auto* w = reinterpret_cast<Walk*>(p);
                w->type = type;
                return EnumResourceNamesA(
                    m, type,
                    [](HMODULE m, LPCSTR type, LPSTR name, LONG_PTR p) -> BOOL {
                        auto* w = reinterpret_cast<Walk*>(p);
                        w->name = name;
                        return EnumResourceLanguagesA(
                            m, type, name,
                            [](HMODULE m, LPCSTR type, LPCSTR name, WORD lang, LONG_PTR p) -> BOOL {
                                auto* w = reinterpret_cast<Walk*>(p);
                                HRSRC info = FindResourceExA(m, type, name, lang);
                                w->found[{static_cast<WORD>(reinterpret_cast<ULONG_PTR>(type)),
                                          NameOf(name), lang}] = SizeofResource(m, info);
                                return TRUE;
                            },
                            p);
                    },
                    p);
            },
            reinterpret_cast<LONG_PTR>(&walk));
        return walk.found;
    }

    HMODULE m_module = nullptr;
};

const char* const Manifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "\r\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
    "  <assemblyIdentity type=\"win32\" name=\"Quorvel\" version=\"1.0.0.0\" "
    "processorArchitecture=\"*\"/>\r\n"
    "  <dependency>\r\n"
    "    <dependentAssembly>\r\n"
    "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" "
    "version=\"6.0.0.0\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\" "
    "processorArchitecture=\"*\"/>\r\n"
    "    </dependentAssembly>\r\n"
    "  </dependency>\r\n"
    "</assembly>\r\n";

TEST_F(ResourceTest, CarriesExactlyManifestIconGroupIconAndLayout) {
    const auto all = All();
    const DWORD layoutSize = static_cast<DWORD>(Data(RT_RCDATA, "TMAINFORM", 0).size());
    EXPECT_GT(layoutSize, 0u);
    EXPECT_EQ(all, (std::map<ResourceId, DWORD>{
                       {{3, "#1", 0x041B}, 2216},
                       {{10, "TMAINFORM", 0}, layoutSize},
                       {{14, "MAINICON", 0x041B}, 20},
                       {{24, "#1", 0}, static_cast<DWORD>(strlen(Manifest))},
                   }));
}

TEST_F(ResourceTest, ManifestAsksForCommonControls6AndNothingElse) {
    EXPECT_EQ(Data(RT_MANIFEST, MAKEINTRESOURCEA(1), 0), Manifest);
}

TEST_F(ResourceTest, IconIsOne32x32ImageWith256ColoursAndItsMask) {
#pragma pack(push, 2)
    struct GroupEntry {
        BYTE width, height, colours, reserved;
        WORD planes, bitCount;
        DWORD bytes;
        WORD id;
    };
    struct Group {
        WORD reserved, type, count;
        GroupEntry entry;
    };
#pragma pack(pop)
    const std::string group = Data(RT_GROUP_ICON, "MAINICON", 0x041B);
    ASSERT_EQ(group.size(), sizeof(Group));
    const auto* g = reinterpret_cast<const Group*>(group.data());
    EXPECT_EQ(g->type, 1);
    EXPECT_EQ(g->count, 1);
    EXPECT_EQ(g->entry.width, 32);
    EXPECT_EQ(g->entry.height, 32);
    EXPECT_EQ(g->entry.colours, 0); // 256
    EXPECT_EQ(g->entry.bitCount, 8);
    EXPECT_EQ(g->entry.bytes, 2216u);
    EXPECT_EQ(g->entry.id, 1);

    const std::string image = Data(RT_ICON, MAKEINTRESOURCEA(1), 0x041B);
    ASSERT_EQ(image.size(), 2216u);
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
    EXPECT_EQ(header->biSize, 40u);
    EXPECT_EQ(header->biWidth, 32);
    EXPECT_EQ(header->biHeight, 64); // the picture and its mask
    EXPECT_EQ(header->biBitCount, 8);
    // Header, 256 palette entries, 32 x 32 bytes of picture, 32 rows of 4 mask bytes.
    EXPECT_EQ(40u + 256 * 4 + 32 * 32 + 32 * 4, image.size());
}

} // namespace
