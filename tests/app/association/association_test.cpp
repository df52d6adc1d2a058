// The song file type is registered with the program's own path.
#include "app/brevant_app.h"
#include "platform/core/association.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "tests/support/test_support.h"
#include "util/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Points the association files at a share folder below the test's temporary folder and keeps the
// desktop's cache tools from running, so a test can register a file type and then read back the
// text that was written. Both settings live outside the fixture and outlast it, which is why
// TearDown puts them back. A test that needs the tools to run turns the refresh on itself.
class AssociationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = cantrel_test::TempDir() / "share";
    plat::SetAssociationDataHome(home);
    plat::SetAssociationRefresh(false);
  }
  void TearDown() override {
    plat::SetAssociationDataHome({});
    plat::SetAssociationRefresh(true);
  }
  // The result of the read is dropped here, so a failed read shows only through what the caller
  // checks in the returned text.
  std::string Read(const fs::path& p) {
    std::string s;
    plat::ReadWholeFile(p, s);
    return s;
  }
  fs::path home;
};

TEST_F(AssociationTest, UsesTheProgramsOwnPathWhateverTheCurrentFolder) {
  const fs::path before = fs::current_path();
  // With the current folder moved elsewhere, an entry built from a relative path or from the
  // working folder would not match the checks below.
  fs::current_path(cantrel_test::TempDir());
  // The path is passed in because the variant without one refuses to register from a build tree,
  // as a later test shows.
  CBrevantApp::RegisterSongFileTypeFor(plat::ExecutablePath());
  fs::current_path(before);
  const std::string desktop = Read(home / "applications" / "pellmor.cantrel.desktop");
  const std::string exe = plat::ExecutablePath().string();
  // This is the unquoted form, so it needs a test program path without spaces or other characters
  // that call for quotes.
  EXPECT_NE(desktop.find("Exec=" + exe + " %f\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("MimeType=application/x-pellmor-cantrel;\n"), std::string::npos);
  EXPECT_NE(desktop.find("Comment=Cantrel Document\n"), std::string::npos);
  const std::string mime = Read(home / "mime" / "packages" / "pellmor.cantrel.xml");
  EXPECT_NE(mime.find("<mime-type type=\"application/x-pellmor-cantrel\">"), std::string::npos);
  EXPECT_NE(mime.find("<glob pattern=\"*.mwd\"/>"), std::string::npos);
  EXPECT_NE(mime.find("<comment>Cantrel Document</comment>"), std::string::npos);
}

TEST_F(AssociationTest, RegisteringTwiceGivesTheSameFilesAndWritesNothingNew) {
  plat::FileTypeAssociation a;
  a.extension = ".mwd";
  a.typeName = "Pellmor.Cantrel";
  a.description = "Cantrel Document";
  a.program = "/opt/my apps/cantrel";
  plat::AssociationFiles first, second;
  ASSERT_TRUE(plat::RegisterFileAssociation(a, &first));
  EXPECT_TRUE(first.changed);
  const std::string text = Read(first.desktopEntry);
  ASSERT_TRUE(plat::RegisterFileAssociation(a, &second));
  // The second call finds the same contents in place and reports no change. The flag tells whether
  // files were written, not whether the call succeeded.
  EXPECT_FALSE(second.changed);
  EXPECT_EQ(Read(second.desktopEntry), text);
  EXPECT_NE(text.find("Exec=\"/opt/my apps/cantrel\" %f"), std::string::npos) << text;
  // Everything stays below the data home.
  EXPECT_EQ(first.desktopEntry.string().rfind(home.string(), 0), 0u);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the path begins with the data home.
  EXPECT_EQ(first.mimePackage.string().rfind(home.string(), 0), 0u);
}

TEST_F(AssociationTest, OpenCommandQuotesThePathAndTheFile) {
  EXPECT_EQ(CBrevantApp::OpenCommand("/usr/bin/cantrel"), "\"/usr/bin/cantrel\" \"%1\"");
  // The quotes keep a path with a space in one piece: the line splits into two arguments, not
  // three, and the quotes themselves are gone.
  EXPECT_EQ(GneSplitCommandLine("\"/a b/c\" \"%1\""), (std::vector<std::string>{"/a b/c", "%1"}));
}

TEST_F(AssociationTest, DesktopEntryEscapesSpecialCharacters) {
  plat::FileTypeAssociation a;
  a.extension = ".MWD";
  a.typeName = "Pellmor.Cantrel";
  a.description = "Cantrel Document";
  a.program = "/tmp/100% \"odd\"/cantrel";
  const std::string text = plat::DesktopEntryText(a);
  // A percent sign starts a field code in an Exec value, so a literal one is doubled, and a quote
  // inside the quoted program gets a backslash. Thus 100% "odd" becomes 100%% \"odd\", while the
  // closing %f stays single because it is a real field code.
  EXPECT_NE(text.find("Exec=\"/tmp/100%% \\\"odd\\\"/cantrel\" %f"), std::string::npos) << text;
  const std::string mime = plat::MimePackageText(a);
  EXPECT_NE(mime.find("*.mwd"), std::string::npos);
  // An extension given in capitals yields a pattern in lower case as well as the one as given,
  // since .MWD was the only spelling passed in.
  EXPECT_NE(mime.find("*.MWD"), std::string::npos);
}

TEST_F(AssociationTest, RefreshRunsTheDesktopToolsWhenPresent) {
  CANTREL_NEED_TOOL("update-mime-database");
  plat::SetAssociationRefresh(true);
  plat::FileTypeAssociation a;
  a.extension = ".mwd";
  a.typeName = "Pellmor.Cantrel";
  a.description = "Cantrel Document";
  a.program = "/usr/bin/cantrel";
  ASSERT_TRUE(plat::RegisterFileAssociation(a));
  std::string globs;
  // The globs2 file is generated by update-mime-database from the packages folder, so finding the
  // type there proves that the tool ran on this data home. Its lines begin with a weight, which
  // the search below leaves out.
  ASSERT_TRUE(plat::ReadWholeFile(home / "mime" / "globs2", globs));
  EXPECT_NE(globs.find("application/x-pellmor-cantrel:*.mwd"), std::string::npos) << globs;
}

TEST_F(AssociationTest, AHangingCacheToolIsEndedAndTheStartGoesOn) {
  // A tool of that name that never ends, found first on the search path.
  const fs::path bin = cantrel_test::TempDir() / "bin";
  fs::create_directories(bin);
  // The exec replaces the shell with sleep, so there is a single process to end and no child that
  // could live on after the shell.
  ASSERT_TRUE(plat::WriteFileAtomic(bin / "update-mime-database",
                                    std::string("#!/bin/sh\nexec sleep 600\n")));
  // Without the execute permission the search path lookup would pass over this script.
  fs::permissions(bin / "update-mime-database", fs::perms::owner_all);
  const char* old_path = std::getenv("PATH");
  // Copied at once, because the pointer from getenv may no longer be valid after setenv changes
  // the variable.
  const std::string saved = old_path ? old_path : "";
  // The script's folder stands before the real ones and so hides an installed tool. The relative
  // entry ahead of it has to be got past first.
  setenv("PATH", ("relative:" + bin.string() + ":" + saved).c_str(), 1);
  plat::SetAssociationRefresh(true);
  plat::SetAssociationToolTimeout(50);
  plat::FileTypeAssociation a;
  a.extension = ".mwd";
  a.typeName = "Pellmor.Cantrel";
  a.description = "Cantrel Document";
  a.program = "/usr/bin/cantrel";
  // An EXPECT and not an ASSERT, so that a failure still reaches the lines that restore the time
  // limit and PATH; TearDown resets neither.
  EXPECT_TRUE(plat::RegisterFileAssociation(a)) << "the files are written all the same";
  plat::SetAssociationToolTimeout(10000);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(fs::exists(home / "mime" / "packages" / "pellmor.cantrel.xml"));
}

TEST_F(AssociationTest, OtherValuesLiveInAKeyValueFile) {
  std::string name;
  EXPECT_EQ(GneGetMidiMapperDeviceName(name), 0);
  // Setting a name only replaces one that exists. GneMakeMidiMapperDeviceName has to create it
  // first, after which the same call returns 1.
  EXPECT_EQ(GneSetMidiMapperDeviceName("x"), 0) << "no key yet";
  GneMakeMidiMapperDeviceName("Synth A");
  ASSERT_EQ(GneGetMidiMapperDeviceName(name), 1);
  EXPECT_EQ(name, "Synth A");
  EXPECT_EQ(GneSetMidiMapperDeviceName("Synth B"), 1);
  GneGetMidiMapperDeviceName(name);
  EXPECT_EQ(name, "Synth B");
  EXPECT_TRUE(fs::exists(plat::UserDataFolder() / "registry.txt"));
  // A key with a tab or line break is found again and replaced, not added once more.
  std::string value;
  ASSERT_TRUE(GneRegistrySet("Odd\tkey", "na\nme", "1"));
  ASSERT_TRUE(GneRegistrySet("Odd\tkey", "na\nme", "2"));
  ASSERT_TRUE(GneRegistryGet("Odd\tkey", "na\nme", value));
  EXPECT_EQ(value, "2");
  std::string text;
  ASSERT_TRUE(plat::ReadWholeFile(plat::UserDataFolder() / "registry.txt", text));
  // A second set that appended its own line, or a line break from the name written out raw, would
  // push the count above 3.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
}

// This test program runs from the build tree, which may be deleted: nothing may point at it.
TEST_F(AssociationTest, AProgramInABuildTreeRegistersNothing) {
  // The refusal below means something only if the program is seen as running from a build tree, so
  // this is settled first.
  ASSERT_TRUE(plat::RunningFromBuildTree());
  EXPECT_FALSE(CBrevantApp::RegisterSongFileType());
  EXPECT_FALSE(fs::exists(home / "applications"));
  EXPECT_FALSE(fs::exists(home / "mime"));
}

// An installed program whose desktop entry the desktop shows gets no second menu entry; the
// user's entry still opens the song files with it.
TEST_F(AssociationTest, NoSecondMenuEntryWhereAnInstalledOneIsShown) {
  const fs::path prefix = cantrel_test::TempDir() / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "applications");
  // The program sits in bin beside share, the usual layout of an install prefix, so an installed
  // entry can be looked for relative to it.
  ASSERT_TRUE(plat::WriteFileAtomic(prefix / "bin" / "cantrel", std::string("#!/bin/sh\n")));
  plat::FileTypeAssociation a;
  a.extension = ".mwd";
  a.typeName = "Pellmor.Cantrel";
  a.description = "Cantrel Document";
  a.program = prefix / "bin" / "cantrel";
  const char* old_dirs = std::getenv("XDG_DATA_DIRS");
  const std::string saved = old_dirs ? old_dirs : "";
  struct Case {
    bool installed_entry;
    std::string data_dirs;
    // Expected both of the lookup for a visible installed entry and of the NoDisplay line in the
    // user's entry; the two must agree.
    bool hidden;
  };
  // The second case lists the prefix's share folder with a trailing slash, which must still count
  // as the same folder.
  const Case cases[] = {
      {false, (prefix / "share").string() + ":/usr/share", false},  // no installed entry
      {true, "/usr/share:" + (prefix / "share").string() + "/", true},
      {true, "/usr/local/share:/usr/share", false},  // installed where the desktop does not look
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_dirs + (c.installed_entry ? " with" : " without") + " an installed entry");
    const fs::path entry = prefix / "share" / "applications" / "cantrel.desktop";
    if (c.installed_entry) {
      ASSERT_TRUE(plat::WriteFileAtomic(entry, Read(cantrel_test::SourceDir() / "resources" / "cantrel.desktop")));
    } else {
      fs::remove(entry);
    }
    setenv("XDG_DATA_DIRS", c.data_dirs.c_str(), 1);
    EXPECT_EQ(!plat::VisibleInstalledEntry(a.program).empty(), c.hidden);
    plat::AssociationFiles files;
    // Each round registers into the same data home, so the NoDisplay line has to appear in the
    // second round and vanish again in the third.
    ASSERT_TRUE(plat::RegisterFileAssociation(a, &files));
    const std::string text = Read(files.desktopEntry);
    EXPECT_EQ(text.find("NoDisplay=true\n") != std::string::npos, c.hidden) << text;
    // Hiding affects the menu only: the entry keeps its command and MIME type in every case, so it
    // can still open song files.
    EXPECT_NE(text.find("Exec=" + a.program.string() + " %f\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=application/x-pellmor-cantrel;\n"), std::string::npos);
  }
  // A variable that was not set at the start is removed again, because an empty value is not the
  // same as an absent one.
  if (old_dirs) {
    setenv("XDG_DATA_DIRS", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_DIRS");
  }
}

// What the program writes passes the desktop's own check, odd program paths included.
TEST_F(AssociationTest, WrittenEntriesPassTheDesktopsCheck) {
  CANTREL_NEED_TOOL("desktop-file-validate");
  for (const char* program : {"/usr/bin/cantrel", "/opt/my apps/100% \"odd\"/cantrel",
                              u8"/home/ユーザー/bin/cantrel"}) {  // paths are UTF-8
    for (bool hidden : {false, true}) {
      plat::FileTypeAssociation a;
      a.extension = ".mwd";
      a.typeName = "Pellmor.Cantrel";
      a.description = "Cantrel Document";
      a.program = program;
      a.icon = "/usr/share/cantrel/cantrel.png";
      a.noDisplay = hidden;
      // The validator also objects to a file name that does not end in .desktop.
      const fs::path path = cantrel_test::TempDir() / "check.desktop";
      ASSERT_TRUE(plat::WriteFileAtomic(path, plat::DesktopEntryText(a)));
      std::string out;
      EXPECT_EQ(cantrel_test::RunTool({"desktop-file-validate", path.string()}, &out), 0)
          << program << "\n" << out;
      // Warnings and hints are printed without changing the exit code, so the output has to be
      // empty too.
      EXPECT_EQ(out, "") << program;
    }
  }
}

// The MIME package installed with the program and the one the program writes agree.
TEST_F(AssociationTest, InstalledAndWrittenMimePackagesAgree) {
  const std::string installed = Read(cantrel_test::SourceDir() / "resources" / "cantrel-mime.xml");
  plat::FileTypeAssociation a;
  a.extension = ".mwd";
  a.typeName = "Pellmor.Cantrel";
  a.description = "Cantrel Document";
  const std::string written = plat::MimePackageText(a);
  // Only these parts are compared, so the two files may differ in layout, but a change of type,
  // pattern or description in just one of them fails.
  for (const std::string& part : {std::string("<mime-type type=\"application/x-pellmor-cantrel\">"),
                                  std::string("<glob pattern=\"*.mwd\"/>"),
                                  std::string("<comment>Cantrel Document</comment>")}) {
    EXPECT_NE(installed.find(part), std::string::npos) << part;
    EXPECT_NE(written.find(part), std::string::npos) << part;
  }
  const std::string entry = Read(cantrel_test::SourceDir() / "resources" / "cantrel.desktop");
  // The MIME type is derived from the type name: Pellmor.Cantrel gives
  // application/x-pellmor-cantrel, and the installed entry must carry that same result.
  EXPECT_NE(entry.find("MimeType=" + plat::MimeTypeFor("Pellmor.Cantrel") + ";\n"), std::string::npos);
}

TEST_F(AssociationTest, WritesCutShortAreCleanedUp) {
  fs::create_directories(home / "applications");
  fs::create_directories(home / "mime" / "packages");
  const fs::path ours1 = home / "applications" / "pellmor.cantrel.desktop.tmp0123abcd";
  const fs::path ours2 = home / "mime" / "packages" / "pellmor.cantrel.xml.tmpdeadbeef";
  // This has the same suffix and folder as the first leftover but another program's stem, so
  // matching on the suffix alone would wrongly delete it.
  const fs::path theirs = home / "applications" / "other.desktop.tmp0123abcd";
  for (const fs::path& p : {ours1, ours2, theirs}) ASSERT_TRUE(plat::WriteFileAtomic(p, std::string("x")));
  plat::RemoveInterruptedAssociationWrites("Pellmor.Cantrel");
  EXPECT_FALSE(fs::exists(ours1));
  EXPECT_FALSE(fs::exists(ours2));
  EXPECT_TRUE(fs::exists(theirs));
}

// A registry value that cannot be written is said, with the library's texts.
TEST_F(AssociationTest, AFailedRegistryWriteIsReported) {
  GneMakeMidiMapperDeviceName("Synth A");
  // Cleared after the name is made, so that the texts compared below come only from the failing
  // calls.
  cantrel_test::Sink().Clear();
  // The key-value file's place is taken by a folder: every write fails.
  const fs::path file = plat::UserDataFolder() / "registry.txt";
  std::string keep;
  ASSERT_TRUE(plat::ReadWholeFile(file, keep));
  fs::remove(file);
  // With something inside it, the folder cannot be cleared away by a plain remove either.
  fs::create_directories(file / "x");
  EXPECT_EQ(GneSetMidiMapperDeviceName("Synth B"), 0);
  GneMakeMidiMapperDeviceName("Synth C");
  EXPECT_EQ(cantrel_test::Sink().Texts(),
            (std::vector<std::string>{"GneMakeMidiMapperDeviceName registry error", "registry error"}));
  fs::remove_all(file);
  // The old contents have to come back before the next call, since setting a name fails when none
  // is stored.
  ASSERT_TRUE(plat::WriteFileAtomic(file, keep));
  EXPECT_EQ(GneSetMidiMapperDeviceName("Synth B"), 1);
  // Still the two texts from before: the successful write adds no message.
  EXPECT_EQ(cantrel_test::Sink().Count(), 2u);
}

// A store far larger than any of ours is neither read nor written over.
TEST_F(AssociationTest, AnOversizedRegistryIsLeftAlone) {
  const fs::path file = plat::UserDataFolder() / "registry.txt";
  ASSERT_TRUE(GneRegistrySet("Key", "name", "kept"));
  // Growing the file keeps its old text at the front, so the value would still be found if the
  // start were read. The failures below therefore come from the size, not from lost data.
  fs::resize_file(file, uint64_t{1} << 40);  // sparse: no disk is used
  cantrel_test::Sink().Clear();
  std::string data;
  EXPECT_FALSE(GneRegistryGet("Key", "name", data));
  EXPECT_FALSE(GneRegistrySet("Key", "name", "new"));
  EXPECT_EQ(GneSetMidiMapperDeviceName("Synth"), 0);
  // Replacing the store with a freshly written one would have made it small again, so the
  // unchanged size shows that neither set touched it.
  EXPECT_EQ(fs::file_size(file), uint64_t{1} << 40);
  fs::remove(file);
}

}  // namespace
