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

// The cast to unsigned char keeps std::tolower defined for bytes above 127. Imports lowercases DLL
// names with this so they match SystemDlls whatever case the import table used.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A PE file, 32-bit or 64-bit: its headers and its imports.
struct PeFile {
    // Every header pointer below points into this buffer, so those pointers stay valid only while
    // the vector is neither resized nor reallocated; a copied PeFile still points into the
    // original's buffer.
    std::vector<char> bytes;
    // Stays null when the file is shorter than a DOS header or has no PE signature; callers test
    // it before using any other member.
    const IMAGE_FILE_HEADER* file = nullptr;
    const IMAGE_SECTION_HEADER* sections = nullptr;
    bool wide = false; // PE32+, 64-bit
    WORD subsystem = 0;
    // For example, subsystem 5.1 is stored as 0x00050001, so versions compare as plain numbers.
    DWORD subsystemVersion = 0; // major << 16 | minor
    DWORD importRva = 0;

    // Signature and FileHeader sit at the same offsets in both NT header layouts, so the 64-bit
    // view is enough to check the signature and find the sections. Only the optional header's
    // Magic decides which layout to read the rest with.
    explicit PeFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // An unopenable path leaves bytes empty, which the size check then treats like a short
        // file.
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (bytes.size() < sizeof(IMAGE_DOS_HEADER)) return;
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
        const auto* nt64 =
            reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + dos->e_lfanew);
        if (nt64->Signature != IMAGE_NT_SIGNATURE) return;
        file = &nt64->FileHeader;
        // IMAGE_FIRST_SECTION steps over the optional header by the size FileHeader records, so it
        // finds the section table in PE32 and PE32+ alike.
        sections = IMAGE_FIRST_SECTION(nt64);
        wide = nt64->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
        if (wide) {
            subsystem = nt64->OptionalHeader.Subsystem;
            subsystemVersion = MAKELONG(nt64->OptionalHeader.MinorSubsystemVersion,
                                        nt64->OptionalHeader.MajorSubsystemVersion);
            importRva =
                nt64->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
        } else {
            // The 32-bit optional header places its fields after Magic at other offsets, so the
            // same bytes are reread through the 32-bit layout.
            const auto* nt32 = reinterpret_cast<const IMAGE_NT_HEADERS32*>(nt64);
            subsystem = nt32->OptionalHeader.Subsystem;
            subsystemVersion = MAKELONG(nt32->OptionalHeader.MinorSubsystemVersion,
                                        nt32->OptionalHeader.MajorSubsystemVersion);
            importRva =
                nt32->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
        }
    }

    // The file offset of a relative virtual address.
    const char* At(DWORD rva) const {
        const IMAGE_SECTION_HEADER* section = sections;
        // Finds the section whose virtual range holds the RVA and keeps the same distance from its
        // raw data start. For example, RVA 0x2010 in a section at 0x2000 stored at file offset
        // 0x600 gives offset 0x610. When no section holds it, the result is null.
        for (int i = 0; i < file->NumberOfSections; ++i, ++section)
            if (rva >= section->VirtualAddress &&
                rva < section->VirtualAddress + section->Misc.VirtualSize)
                return bytes.data() + section->PointerToRawData + (rva - section->VirtualAddress);
        return nullptr;
    }

    // DLL name (lower case) -> the functions imported from it by name.
    std::map<std::string, std::set<std::string>> Imports() const {
        std::map<std::string, std::set<std::string>> imports;
        // The descriptor array ends with an entry whose Name is zero; a null from At also ends the
        // walk.
        for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(At(importRva));
             d && d->Name; ++d) {
            // Indexing creates the key even when no function is taken by name, so a DLL imported
            // only by ordinal still appears.
            auto& functions = imports[Lower(At(d->Name))];
            // When OriginalFirstThunk is zero, FirstThunk, which holds the same list in the file
            // on disk, is read instead.
            const DWORD thunks = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
            // PE32+ thunks are 64 bits wide and PE32 thunks 32 bits, so the thunk width follows
            // wide.
            if (wide)
                AddNames<ULONGLONG>(thunks, functions);
            else
                AddNames<DWORD>(thunks, functions);
        }
        return imports;
    }

private:
    template <class Thunk> void AddNames(DWORD rva, std::set<std::string>& functions) const {
        // The top bit marks an import by ordinal (0x80000000 for DWORD). Such thunks carry no name
        // and are skipped.
        constexpr Thunk byOrdinal = Thunk(1) << (sizeof(Thunk) * 8 - 1);
        for (auto* thunk = reinterpret_cast<const Thunk*>(At(rva)); thunk && *thunk; ++thunk)
            if (!(*thunk & byOrdinal))
                functions.insert(
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(At(static_cast<DWORD>(*thunk)))
                        ->Name);
    }
};

// These are lower case because Imports lowercases DLL names before they are compared against this
// set.
const std::set<std::string> SystemDlls = {"kernel32.dll", "user32.dll",   "gdi32.dll",
                                          "advapi32.dll", "comctl32.dll", "msvcrt.dll"};

std::string ThisExe() {
    char path[MAX_PATH];
    // A null module handle gives the path of the running test program.
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// The architecture this build is for: that of the test program itself.
WORD BuiltMachine() {
    const PeFile self(ThisExe());
    // Returns 0 when the test program's own headers cannot be read, which the first test's
    // assertion rejects.
    return self.file ? self.file->Machine : 0;
}

TEST(ExecutableTest, ProgramAndTestProgramsImportOnlyWindowsSystemDlls) {
    // Any other machine stops the test before other executables are compared against it.
    ASSERT_TRUE(BuiltMachine() == IMAGE_FILE_MACHINE_AMD64 ||
                BuiltMachine() == IMAGE_FILE_MACHINE_I386);
    for (const std::string& exe :
         {e2e::BuiltExe("quorvel.exe"), e2e::BuiltExe("quorvel_broken.exe"), ThisExe()}) {
        SCOPED_TRACE(exe);
        const PeFile pe(exe);
        ASSERT_NE(pe.file, nullptr);
        // All three executables, the test program included, must be built for the same machine.
        ASSERT_EQ(pe.file->Machine, BuiltMachine());
        const auto imports = pe.Imports();
        // An empty map would mean no import table was found, and the loop below would then pass
        // without checking anything.
        EXPECT_FALSE(imports.empty());
        for (const auto& [dll, functions] : imports)
            EXPECT_TRUE(SystemDlls.count(dll)) << dll;
    }
}

// The program of this build ("built", for the test programs' architecture), and a 32-bit build
// when QUORVEL_EXE32 names one (the package check does, to look at both exes of the package).
std::string Program(const std::string& which) {
    // Any other value, such as "x86", reads QUORVEL_EXE32. An empty result makes
    // ProgramTest::SetUp skip the test.
    if (which == "built") return e2e::BuiltExe("quorvel.exe");
    char path[MAX_PATH];
    return GetEnvironmentVariableA("QUORVEL_EXE32", path, MAX_PATH) > 0 ? path : "";
}

WORD ExpectedMachine(const std::string& which) {
    // The "x86" build must be 32-bit, while the "built" one follows the test program's machine.
    return which == "built" ? BuiltMachine() : IMAGE_FILE_MACHINE_I386;
}

// "dll function" lines of a list carried as a resource of this test program.
std::set<std::string> ExportList(const char* name) {
    // The list is looked up among this test program's own resources (null module), not the program
    // under test's. A missing list yields an empty set, which the size check in the XP test then
    // rejects.
    HRSRC info = FindResourceA(nullptr, name, RT_RCDATA);
    if (!info) return {};
    // Resource data has no terminating zero, so the string is built from its exact size.
    const std::string text(static_cast<const char*>(LockResource(LoadResource(nullptr, info))),
                           SizeofResource(nullptr, info));
    std::set<std::string> entries;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Both LF and CRLF line ends are accepted. Empty lines and lines starting with '#' are
        // dropped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') entries.insert(line);
        start = end + 1;
    }
    return entries;
}

class ProgramTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        m_path = Program(GetParam());
        if (m_path.empty()) GTEST_SKIP() << "QUORVEL_EXE32 names no 32-bit build";
    }
    std::string m_path;
};

// The name generator turns each parameter into the instance name, for example
// Builds/ProgramTest.X/built.
INSTANTIATE_TEST_SUITE_P(Builds, ProgramTest, ::testing::Values("built", "x86"),
                         [](const auto& info) { return info.param; });

TEST_P(ProgramTest, IsAWindowsGuiProgramUsingOnlyFourRegistryFunctionsAndSystemDlls) {
    const PeFile pe(m_path);
    ASSERT_NE(pe.file, nullptr);
    EXPECT_EQ(pe.file->Machine, ExpectedMachine(GetParam()));
    // Ties the format to the machine: x86-64 must be PE32+ and x86 must be PE32.
    EXPECT_EQ(pe.wide, pe.file->Machine == IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(pe.subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    for (const auto& [dll, functions] : pe.Imports())
        EXPECT_TRUE(SystemDlls.count(dll)) << dll;
    // Never RegCreateKeyExA (a missing key stays missing) nor RegFlushKey.
    EXPECT_EQ(pe.Imports().at("advapi32.dll"),
              (std::set<std::string>{"RegCloseKey", "RegOpenKeyExA", "RegQueryValueExA",
                                     "RegSetValueExA"}));
}

// Windows XP refuses to start a program that imports a single function its DLLs lack, or that
// asks for a newer subsystem: 5.1 for 32-bit XP, 5.2 for XP x64.
TEST_P(ProgramTest, ImportsOnlyWhatWindowsXpExportsAndRunsOnItsSubsystem) {
    const PeFile pe(m_path);
    ASSERT_NE(pe.file, nullptr);
    const bool x86 = pe.file->Machine == IMAGE_FILE_MACHINE_I386;
    const std::set<std::string> xp = ExportList(x86 ? "XP_EXPORTS_I386" : "XP_EXPORTS_X86_64");
    // Guards against a missing or cut-short list before the comparison below rests on it.
    ASSERT_GT(xp.size(), 4000u);
    std::vector<std::string> notOnXp;
    for (const auto& [dll, functions] : pe.Imports())
        for (const std::string& function : functions)
            if (!xp.count(dll + " " + function)) notOnXp.push_back(dll + " " + function);
    // Comparing against an empty vector makes a failure print each import that is not on the list.
    EXPECT_EQ(notOnXp, std::vector<std::string>{});
    // Under the major-high encoding, MAKELONG(1, 5) is 5.1, MAKELONG(2, 5) is 5.2 and MAKELONG(0,
    // 4) is 4.0.
    EXPECT_LE(pe.subsystemVersion, x86 ? MAKELONG(1, 5) : MAKELONG(2, 5));
    EXPECT_GE(pe.subsystemVersion, MAKELONG(0, 4));
}

using ResourceId = std::tuple<WORD, std::string, WORD>; // type, name (or "#n"), language

std::string NameOf(LPCSTR name) {
    // Integer IDs live in the pointer value itself. IS_INTRESOURCE tells them apart from string
    // names, so ID 1 becomes "#1".
    if (!IS_INTRESOURCE(name)) return name;
    std::string id = "#";
    id += std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return id;
}

class ResourceTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this check stops the module
        // load for a build that is absent.
        if (IsSkipped()) return;
        // Mapping the file as data with image resources lets either architecture's exe be read
        // without running it, including the 32-bit build from a 64-bit test program.
        m_module = LoadLibraryExA(m_path.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override {
        // m_module stays null when SetUp skipped the test or the load failed.
        if (m_module) FreeLibrary(m_module);
    }

    std::string Data(LPCSTR type, LPCSTR name, WORD language) const {
        HRSRC info = FindResourceExA(m_module, type, name, language);
        // A missing resource gives an empty string, so comparisons fail instead of dereferencing
        // null.
        if (!info) return "";
        return std::string(static_cast<const char*>(LockResource(LoadResource(m_module, info))),
                           SizeofResource(m_module, info));
    }

    // Every resource: type, name, language -> size.
    std::map<ResourceId, DWORD> All() const {
        // The enumeration callbacks are captureless lambdas, which convert to plain function
        // pointers. One Walk therefore travels through their LONG_PTR parameter, with type and
        // name recording the current outer levels.
        struct Walk {
            HMODULE module;
            std::map<ResourceId, DWORD> found;
            LPCSTR type, name;
        } walk{m_module, {}, nullptr, nullptr};
        EnumResourceTypesA(
            m_module,
            [](HMODULE m, LPSTR type, LONG_PTR p) CALLBACK -> BOOL {
                auto* w = reinterpret_cast<Walk*>(p);
                w->type = type;
                // Returning each inner enumeration's result lets a FALSE from a deeper level stop
                // the outer ones as well.
                return EnumResourceNamesA(
                    m, type,
                    [](HMODULE m, LPCSTR type, LPSTR name, LONG_PTR p) CALLBACK -> BOOL {
                        auto* w = reinterpret_cast<Walk*>(p);
                        w->name = name;
                        return EnumResourceLanguagesA(
                            m, type, name,
                            [](HMODULE m, LPCSTR type, LPCSTR name, WORD lang, LONG_PTR p)
                                CALLBACK -> BOOL {
                                    auto* w = reinterpret_cast<Walk*>(p);
                                    HRSRC info = FindResourceExA(m, type, name, lang);
                                    // Types are stored by their integer value and names through
                                    // NameOf, so the keys match the ResourceId literals in the
                                    // tests.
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

INSTANTIATE_TEST_SUITE_P(Builds, ResourceTest, ::testing::Values("built", "x86"),
                         [](const auto& info) { return info.param; });

// Compared byte for byte, CRLF line ends included, so any change to the embedded manifest must be
// repeated here.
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

TEST_P(ResourceTest, CarriesExactlyManifestIconGroupIconAndLayout) {
    const auto all = All();
    // The layout's size is not fixed, so it is read first and put into the expectation.
    const DWORD layoutSize = static_cast<DWORD>(Data(RT_RCDATA, "TMAINFORM", 0).size());
    EXPECT_GT(layoutSize, 0u);
    // Types 3, 10, 14 and 24 are RT_ICON, RT_RCDATA, RT_GROUP_ICON and RT_MANIFEST. Map equality
    // also fails on any extra resource. 2216 is the icon image size traced in the icon test, and
    // 20 is sizeof(Group) there.
    EXPECT_EQ(all, (std::map<ResourceId, DWORD>{
                       {{3, "#1", 0x041B}, 2216},
                       {{10, "TMAINFORM", 0}, layoutSize},
                       {{14, "MAINICON", 0x041B}, 20},
                       {{24, "#1", 0}, static_cast<DWORD>(strlen(Manifest))},
                   }));
}

TEST_P(ResourceTest, ManifestAsksForCommonControls6AndNothingElse) {
    EXPECT_EQ(Data(RT_MANIFEST, MAKEINTRESOURCEA(1), 0), Manifest);
}

TEST_P(ResourceTest, IconIsOne32x32ImageWith256ColoursAndItsMask) {
#pragma pack(push, 2)
    // Packing to 2 keeps the entry free of padding: 4 bytes, 2 WORDs, a DWORD and a WORD make 14.
    // With the 6-byte header, the group is 20 bytes.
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
