/*
 * Drives the updater end to end against a loopback HTTP server, with packages made by Python's
 * tarfile and signed by the real minisign tool, so python3 and minisign must be installed. The
 * fixture serves one manifest and one package and holds an installed old version; a test changes
 * one part, such as the signature, an archive entry or the offered version, runs check, download
 * and install in that order, and then looks at what is left in the install and download folders.
 * The remaining tests call the fetch and address rules, the manifest parser and the application's
 * update commands.
 */
#include "base/file_io.h"
#include "base/ignore_error.h"
#include "platform/known_folders.h"
#include "support/app_fixture.h"
#include "support/lifecycle_fixture.h"
#include "support/loopback_http_server.h"
#include "support/test_env.h"
#include "support/whole_file.h"
#include "updater/http_fetch.h"
#include "updater/manifest.h"
#include "updater/package_install.h"
#include "updater/updater.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::test;

namespace {

std::string file_text(std::filesystem::path const& path) { return read_file(path).value_or("<missing>"); }

std::string base64(std::string const& bytes)
{
    ignore_error(sodium_init(), "base64 needs none of what sodium_init prepares");
    // The encoded length counts a closing NUL: five bytes such as hello need 8 characters and the
    // NUL, 9 in all, and the resize below takes it back to 8.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(),
        sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

// Archives made at test time with Python's tarfile, which writes any name it is given.
constexpr char const* archive_script = R"PY(
import io, sys, tarfile
out, fmt = sys.argv[1], {"gnu": tarfile.GNU_FORMAT, "pax": tarfile.PAX_FORMAT, "ustar": tarfile.USTAR_FORMAT}[sys.argv[2]]
with tarfile.open(out, "w:gz", format=fmt) as archive:
    for spec in sys.argv[3:]:
        kind, name, value = spec.split("|", 2)
        info = tarfile.TarInfo(name)
        data = b""
        if kind == "file":
            data = value.encode()
            info.mode = 0o755
        elif kind == "dir":
            info.type = tarfile.DIRTYPE
            info.mode = 0o755
        elif kind == "symlink":
            info.type = tarfile.SYMTYPE
            info.linkname = value
        elif kind == "hardlink":
            info.type = tarfile.LNKTYPE
            info.linkname = value
        elif kind == "fifo":
            info.type = tarfile.FIFOTYPE
        elif kind == "sparse":
            data = value.encode()
            info.pax_headers = {"GNU.sparse.major": "1", "GNU.sparse.minor": "0", "GNU.sparse.name": name,
                                "GNU.sparse.realsize": str(len(data))}
        info.size = len(data)
        archive.addfile(info, io.BytesIO(data) if data else None)
)PY";

struct Signer {
    std::filesystem::path secret;
    std::string public_key; // the base64 line
};

// A served update: a signed package behind a manifest, and an installed version to replace.
struct UpdateFixture : ::testing::Test {
    // Members are built in this order and destroyed in reverse: make_key already needs temp for
    // release_key, and updater, the last one, drops its download while the folder still exists.
    TempDir temp;
    LoopbackHttpServer server;
    Signer release_key = make_key("release");
    std::filesystem::path install_root = temp.path() / "apps" / "vorn";
    std::filesystem::path downloads = temp.path() / "tmp";
    Updater updater;

    UpdateFixture()
    {
        std::filesystem::create_directories(install_root / "bin");
        std::filesystem::create_directories(downloads);
        // notes.txt is in no archive, so finding it tells that the old folder stayed and missing
        // it that the whole folder was replaced.
        run_shell("printf old > bin/vorn && chmod +x bin/vorn && : > .vorn-package && printf kept > notes.txt", install_root);
    }

    Signer make_key(std::string const& name)
    {
        auto folder = temp.path() / "keys" / name;
        std::filesystem::create_directories(folder);
        // -W makes a key without a password, so that signing later does not stop to ask for one.
        run_shell("minisign -G -W -p key.pub -s key.sec >/dev/null", folder);
        auto pub = file_text(folder / "key.pub");
        // The public key file starts with a comment line; the key is the second line, cut out
        // between the first two line ends.
        auto line = pub.substr(pub.find('\n') + 1);
        line = line.substr(0, line.find('\n'));
        return Signer {folder / "key.sec", line};
    }

    UpdaterSetup setup() const
    {
        // An offer has to beat 0.1.5. Plain HTTP is allowed for the loopback server, and config
        // stays empty, so the rollback check is off unless a test sets it.
        return UpdaterSetup {UpdateSource {server.url("/v1/manifest.json"), release_key.public_key, false}, "0.1.5",
            "linux-x86_64", downloads};
    }

    // Builds an archive of entries ("kind|name|value") in the given tar format.
    std::filesystem::path archive(std::string const& name, std::vector<std::string> const& entries, std::string const& format = "gnu")
    {
        auto path = temp.path() / (name + ".tar.gz");
        write_file_atomic(temp.path() / "make_archive.py", archive_script).value();
        // Arguments are put in single quotes for the shell, so names and values must not hold one.
        // The script splits at the first two bars, so a value may contain a bar.
        std::string command = "python3 make_archive.py '" + path.string() + "' " + format;
        for (auto const& entry : entries)
            command += " '" + entry + "'";
        run_shell(command, temp.path());
        return path;
    }

    std::filesystem::path good_archive(std::string const& format = "gnu")
    {
        // The 120-letter folder makes the path longer than the 100 bytes of a tar header's name
        // field, so the formats store it in their own ways: a long-name record, a pax path record,
        // or ustar's prefix field, where vorn/share/ and the letters take 131 of 155 bytes. bin
        // and share have no entries, so unpacking has to make them.
        return archive("good-" + format, {"dir|vorn|", "file|vorn/bin/vorn|new", "file|vorn/.vorn-package|", "file|vorn/share/" + std::string(120, 'n') + "/long-name.txt|deep"},
            format);
    }

    // Signed as the packaging script signs: the trusted comment names the version and file name.
    std::string sign(std::filesystem::path const& package, Signer const& key,
        std::string const& comment = "version:0.2.0 platform:linux-x86_64 file:vorn-linux-x86_64.tar.gz")
    {
        // minisign writes the signature beside the package; it is read and removed, so the same
        // package can be signed again with another key or comment.
        run_shell("minisign -S -s '" + key.secret.string() + "' -m '" + package.string() + "' -t '" + comment + "' >/dev/null");
        auto signature = file_text(package.string() + ".minisig");
        std::filesystem::remove(package.string() + ".minisig");
        return signature;
    }

    void publish(std::string const& version, std::string const& package_bytes, std::string const& signature)
    {
        // The address does not depend on the version, and its last segment is the file name in
        // sign's default comment. The manifest carries the whole signature file in base64,
        // comments included.
        server.serve("/v1/vorn-linux-x86_64.tar.gz", package_bytes);
        Json manifest {{"version", version}, {"pub_date", "2026-03-19T00:00:00Z"}, {"notes", "Faster merges"},
            {"platforms", {{"linux-x86_64", {{"url", server.url("/v1/vorn-linux-x86_64.tar.gz")}, {"signature", base64(signature)}}}}}};
        server.serve("/v1/manifest.json", dump_json(manifest));
    }

    void publish_signed(std::filesystem::path const& package)
    {
        publish("0.2.0", file_text(package), sign(package, release_key));
    }

    Result<void> install() { return updater.install(setup(), install_root); }

    // The installed version is the old one, whole, and nothing of the update is left behind.
    void expect_old_version_untouched()
    {
        // A folder that an install leaves beside install_root shows up in the walk of its parent.
        // The last check also needs the update to have been dropped, as a kept one still has its
        // download folder.
        EXPECT_EQ(file_text(install_root / "bin" / "vorn"), "old");
        EXPECT_EQ(file_text(install_root / "notes.txt"), "kept");
        for (auto const& entry : std::filesystem::directory_iterator(install_root.parent_path()))
            EXPECT_EQ(entry.path(), install_root) << "left beside the install folder";
        EXPECT_TRUE(std::filesystem::is_empty(downloads)) << "downloads left behind";
    }
};

}

// Takes the whole path once per tar format, with the install folder rebuilt between rounds. The
// long file name in the archive makes the rounds differ: the unpacker has to read the name from a
// different place in each format.
TEST_F(UpdateFixture, FindsDownloadsVerifiesAndInstallsANewerVersion)
{
    for (auto format : {"gnu", "pax", "ustar"}) {
        SCOPED_TRACE(format);
        // One updater per installation: once it has installed, it waits for the restart.
        Updater updater;
        auto package = good_archive(format);
        publish_signed(package);
        auto offer = updater.check(setup());
        ASSERT_TRUE(offer) << offer.error().shown();
        ASSERT_TRUE(*offer);
        EXPECT_EQ((*offer)->version, "0.2.0");
        EXPECT_EQ((*offer)->date, "2026-03-19T00:00:00Z");
        EXPECT_EQ((*offer)->body, "Faster merges");

        std::optional<uint64_t> announced;
        uint64_t received = 0;
        bool finished = false;
        auto downloaded = updater.download(setup(), DownloadProgress {
                                                        .started = [&](std::optional<uint64_t> length) { announced = length; },
                                                        .chunk = [&](size_t size) { received += size; },
                                                        .finished = [&] { finished = true; },
                                                    });
        ASSERT_TRUE(downloaded) << downloaded.error().shown();
        // The announced length and the sum of the chunks must both equal the package's size on
        // disk.
        EXPECT_EQ(announced, std::filesystem::file_size(package));
        EXPECT_EQ(received, std::filesystem::file_size(package));
        EXPECT_TRUE(finished);

        auto installed = updater.install(setup(), install_root);
        ASSERT_TRUE(installed) << installed.error().shown();
        EXPECT_EQ(file_text(install_root / "bin" / "vorn"), "new");
        EXPECT_EQ(file_text(install_root / "share" / std::string(120, 'n') / "long-name.txt"), "deep");
        EXPECT_FALSE(std::filesystem::exists(install_root / "notes.txt")) << "the old installation is replaced whole";
        EXPECT_TRUE(std::filesystem::is_empty(downloads));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install_root.parent_path()), {}), 1);
        // Installed once: nothing is pending any more.
        EXPECT_FALSE(updater.install(setup(), install_root));

        // Back to the old version for the next format.
        std::filesystem::remove_all(install_root);
        std::filesystem::create_directories(install_root / "bin");
        run_shell("printf old > bin/vorn && chmod +x bin/vorn && : > .vorn-package && printf kept > notes.txt", install_root);
    }
}

// An equal version and two lower ones, against 0.1.5. A check reports success with no offer and
// leaves nothing pending, which the refused download shows. The signature names 0.2.0 throughout,
// which does not matter, as a check does not verify it.
TEST_F(UpdateFixture, NoUpdateWhenTheOfferIsNotNewer)
{
    auto package = good_archive();
    for (auto version : {"0.1.5", "0.1.4", "0.0.9"}) {
        publish(version, file_text(package), sign(package, release_key));
        auto offer = updater.check(setup());
        ASSERT_TRUE(offer) << offer.error().shown();
        EXPECT_FALSE(*offer) << version;
    }
    auto download = updater.download(setup(), {});
    ASSERT_FALSE(download);
    EXPECT_EQ(download.error().shown(), "There is no update to download");
}

// Each case serves a manifest that a check accepts and a package or signature that the download
// must refuse. The refused package must not become installable, and its folder must be gone.
TEST_F(UpdateFixture, RefusesPackagesWhoseSignatureDoesNotHold)
{
    auto package = good_archive();
    auto bytes = file_text(package);
    auto good_signature = sign(package, release_key);
    auto other_key = make_key("other");

    std::string tampered = bytes;
    tampered[tampered.size() / 2] ^= 0x01;
    // The trusted comment is covered by the global signature.
    std::string other_comment = good_signature;
    // version:0.2.0 is 13 characters long and so is its replacement; nothing else in the signature
    // text moves.
    other_comment.replace(other_comment.find("version:0.2.0"), 13, "version:9.9.9");
    std::string broken_global = good_signature;
    // The search starts before the closing newline, so it finds the end of the line above; one
    // further is the start of the last line, the global signature.
    auto last_line = broken_global.rfind('\n', broken_global.size() - 2) + 1;
    // Swaps one base64 letter for another, so the line still decodes and the failure comes from
    // verification, not from parsing.
    broken_global[last_line + 5] = broken_global[last_line + 5] == 'A' ? 'B' : 'A';

    struct Case {
        char const* name;
        std::string package;
        std::string signature;
        char const* expected;
    };
    // The expected texts tell the stages apart: parsing, the key, the package's signature and the
    // global signature over the comment. The last case is valid base64 in the manifest, so it gets
    // past the check and fails when the download parses it.
    for (auto const& [name, served, signature, expected] : std::vector<Case> {
             {"tampered package", tampered, good_signature, "does not match its signature"},
             {"wrong key", bytes, sign(package, other_key), "not with the trusted key"},
             {"changed trusted comment", bytes, other_comment, "global signature"},
             {"broken global signature", bytes, broken_global, "global signature"},
             {"not a signature", bytes, "hello\n", "signature is malformed"},
         }) {
        SCOPED_TRACE(name);
        publish("0.2.0", served, signature);
        ASSERT_TRUE(updater.check(setup()));
        auto downloaded = updater.download(setup(), {});
        ASSERT_FALSE(downloaded);
        EXPECT_NE(downloaded.error().shown().find("signature"), std::string::npos) << downloaded.error().shown();
        EXPECT_NE(downloaded.error().shown().find(expected), std::string::npos) << downloaded.error().shown();
        auto installed = install();
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().shown(), "There is no downloaded update to install");
        expect_old_version_untouched();
    }
}

// The signatures here are genuine for the bytes that are served; what differs is the trusted
// comment. The first two cases name another version or file. The last two miss a field: a bare
// 0.2.0 without version: does not count, and a file alone is not enough.
TEST_F(UpdateFixture, TheOfferedVersionIsTheSignedOne)
{
    // An older package, signed for what it is, offered under a higher number or another name.
    auto package = good_archive();
    struct Case {
        char const* name;
        std::string comment;
        char const* expected;
    };
    for (auto const& [name, comment, expected] : std::vector<Case> {
             {"older version", "version:0.1.9 platform:linux-x86_64 file:vorn-linux-x86_64.tar.gz", "is for version 0.1.9, not for the offered 0.2.0"},
             {"other file", "version:0.2.0 platform:linux-x86_64 file:vorn-0.1.9.tar.gz", "is for the file vorn-0.1.9.tar.gz"},
             {"version only in passing", "vorn 0.2.0 linux-x86_64", "does not name the signed version and file"},
             {"no version", "file:vorn-linux-x86_64.tar.gz", "does not name the signed version and file"},
         }) {
        SCOPED_TRACE(name);
        publish("0.2.0", file_text(package), sign(package, release_key, comment));
        ASSERT_TRUE(updater.check(setup()));
        auto downloaded = updater.download(setup(), {});
        ASSERT_FALSE(downloaded);
        EXPECT_NE(downloaded.error().shown().find(expected), std::string::npos) << downloaded.error().shown();
        EXPECT_NE(downloaded.error().shown().find("signature"), std::string::npos) << "not retried: " << downloaded.error().shown();
        EXPECT_FALSE(install());
        expect_old_version_untouched();
    }
}

// A rollback is played by writing the version into the config folder. It comes between download
// and install, and before a second check, to show that both look at the folder anew.
TEST_F(UpdateFixture, AVersionThatWasRolledBackIsNeitherOfferedNorInstalledAgain)
{
    auto config = temp.path() / "config";
    std::filesystem::create_directories(config);
    auto with_config = setup();
    with_config.config = config;
    auto package = good_archive();
    publish_signed(package);

    // Found and downloaded before the rollback: not installed after it.
    ASSERT_TRUE(updater.check(with_config).value());
    ASSERT_TRUE(updater.download(with_config, {}));
    write_file_atomic(config / "rolled-back-version.json", "\"0.2.0\"").value();
    auto installed = updater.install(with_config, install_root);
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().shown().find("was rolled back"), std::string::npos) << installed.error().shown();
    expect_old_version_untouched();

    // Not offered again.
    auto offer = updater.check(with_config);
    ASSERT_TRUE(offer) << offer.error().shown();
    EXPECT_FALSE(*offer);
    EXPECT_EQ(updater.download(with_config, {}).error().shown(), "There is no update to download");

    // A newer version is offered as usual.
    publish("0.2.1", file_text(package),
        sign(package, release_key, "version:0.2.1 platform:linux-x86_64 file:vorn-linux-x86_64.tar.gz"));
    offer = updater.check(with_config);
    ASSERT_TRUE(offer) << offer.error().shown();
    ASSERT_TRUE(*offer);
    EXPECT_EQ((*offer)->version, "0.2.1");
}

// Uses the application's own updater, not the fixture's, because restart_app has to learn from it
// which program to start. The setup and the install folder still come from the fixture.
TEST_F(UpdateFixture, AfterAnInstallTheRestartStartsTheInstalledProgramAndChecksWait)
{
    LifecycleFixture lifecycle;
    auto& app = lifecycle.app;
    publish_signed(good_archive());
    ASSERT_TRUE(app.state->updater.check(setup()).value());
    ASSERT_TRUE(app.state->updater.download(setup(), {}));
    ASSERT_TRUE(app.state->updater.install(setup(), install_root));

    // A second check says the update is installed instead of offering it again.
    auto again = app.state->updater.check(setup());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().shown(), "Version 0.2.0 is installed; restart Vorn to use it");

    // A program that is not there to start: nothing is stopped.
    auto shell = lifecycle.ok("spawn_shell", {{"cwd", temp.path().string()}})["shell_id"].get<std::string>();
    std::filesystem::rename(install_root / "bin" / "vorn", install_root / "bin" / "vorn.moved");
    // Has to fail before the shell is ended: a restart that cannot start anything must leave the
    // running program and its processes as they were.
    auto refused = app.call("restart_app");
    ASSERT_FALSE(refused.ok);
    EXPECT_NE(refused.error_text().find("Failed to restart"), std::string::npos) << refused.error_text();
    EXPECT_FALSE(app.host.restarted_program());
    EXPECT_EQ(app.state->process_table.lock()->count(shell), 1u) << "the shell still runs";

    // The installed program, not the running one (whose file went with the old installation).
    std::filesystem::rename(install_root / "bin" / "vorn.moved", install_root / "bin" / "vorn");
    ASSERT_TRUE(app.call("restart_app").ok);
    EXPECT_EQ(app.host.restarted_program(), install_root / "bin" / "vorn");
    EXPECT_TRUE(app.state->process_table.lock()->empty());
}

// Sets three folders beside a real download to tell the sweep's conditions apart: an old one with
// the prefix goes, while a just made one, one without the prefix and a locked one stay.
TEST_F(UpdateFixture, DownloadsNeverStayBehind)
{
    publish_signed(good_archive());
    auto stale = downloads / "vorn-update-stale1";
    auto fresh = downloads / "vorn-update-fresh1";
    auto other = downloads / "other-stale";
    for (auto const& folder : {stale, fresh, other}) {
        std::filesystem::create_directories(folder);
        write_file_atomic(folder / "package.tar.gz", "x").value();
    }
    // A verified download that an updater holds stays, however old.
    ASSERT_TRUE(updater.check(setup()));
    ASSERT_TRUE(updater.download(setup(), {}));
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    std::vector<std::filesystem::path> held;
    for (auto const& entry : std::filesystem::directory_iterator(downloads)) {
        // fresh keeps its own time, so its age is what saves it. The held download is made old
        // too, so that its lock is what saves it.
        if (entry.path() != fresh)
            std::filesystem::last_write_time(entry.path(), old);
        // The updater's folder has a random ending, so it is found by ruling out the three known
        // ones.
        if (entry.path() != stale && entry.path() != fresh && entry.path() != other)
            held.push_back(entry.path());
    }
    ASSERT_EQ(held.size(), 1u);
    // The sweep runs in the same process as the holder and still fails to lock the folder, since
    // flock sets two opens against each other even there.
    sweep_stale_downloads(downloads);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(fresh)) << "possibly another program's, just made";
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(held[0] / "package.tar.gz"));
    ASSERT_TRUE(install());
    EXPECT_FALSE(std::filesystem::exists(held[0])) << "removed after the install";
}

// Runs a download that cannot finish in time and an install that waits behind it on the same
// mutex. Both have to come back with errors soon after the limit of 1.5 seconds.
TEST_F(UpdateFixture, ADownloadHasATimeLimitAndDoesNotHoldTheUpdaterPastIt)
{
    auto package = good_archive();
    publish_signed(package);
    // Served a byte at a time: the whole would take minutes.
    server.serve_slowly("/v1/vorn-linux-x86_64.tar.gz", file_text(package), std::chrono::milliseconds(50));
    auto limited = setup();
    limited.download_time_limit = std::chrono::milliseconds(1500);
    ASSERT_TRUE(updater.check(limited).value());
    auto started = std::chrono::steady_clock::now();
    auto download = std::async(std::launch::async, [&] { return updater.download(limited, {}); });
    // Once the download has made its folder it holds the updater.
    ASSERT_TRUE(wait_until([&] { return !std::filesystem::is_empty(downloads); }));
    // An install waits for the download only as long as the limit lets it run.
    auto installed = install();
    EXPECT_FALSE(installed);
    auto downloaded = download.get();
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(downloaded);
    EXPECT_NE(downloaded.error().shown().find("was given up"), std::string::npos) << downloaded.error().shown();
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_TRUE(std::filesystem::is_empty(downloads));
}

// The archives are correctly signed and hold a complete program, so the extra entry is the sole
// reason to refuse them. The download therefore succeeds, and the refusal has to come from
// unpacking and leave the installed version alone.
TEST_F(UpdateFixture, RefusesArchivesThatReachOutsideTheStagingFolder)
{
    auto outside = temp.path() / "outside";
    std::filesystem::create_directories(outside);
    std::vector<std::string> const program {"file|vorn/bin/vorn|new", "file|vorn/.vorn-package|"};
    struct Case {
        char const* name;
        std::string entry;
        char const* expected;
    };
    // The links differ in where they lead: ../../outside and an absolute path leave the package
    // outright, .. from inside vorn reaches the folder that vorn is unpacked into, and top stands
    // beside vorn while pointing to it.
    for (auto const& [name, entry, expected] : std::vector<Case> {
             {"dot-dot entry", "file|vorn/../../outside/escaped|x", "leaves the package folder"},
             {"absolute entry", "file|" + (outside / "escaped").string() + "|x", "has an absolute path"},
             {"link out of the folder", "symlink|vorn/lib|../../outside", "points outside the package"},
             {"absolute link", "symlink|vorn/lib|" + outside.string(), "points outside the package"},
             // The unpacking folder is not the installation: after the swap it is the install
             // folder's parent, which holds the user's data.
             {"link to the unpacking folder", "symlink|vorn/lib|..", "points outside the package"},
             {"link beside the top folder", "symlink|top|vorn", "points outside the package"},
             {"hard link", "hardlink|vorn/lib|/etc/passwd", "hard link"},
             {"special file", "fifo|vorn/pipe|", "special file"},
             {"pax sparse file", "sparse|vorn/sparse|data", "sparse file"},
         }) {
        SCOPED_TRACE(name);
        auto package = archive("bad", {program[0], program[1], entry}, "pax");
        publish_signed(package);
        ASSERT_TRUE(updater.check(setup()));
        auto downloaded = updater.download(setup(), {});
        ASSERT_TRUE(downloaded) << downloaded.error().shown();
        auto installed = install();
        ASSERT_FALSE(installed);
        EXPECT_NE(installed.error().shown().find(expected), std::string::npos) << installed.error().shown();
        EXPECT_TRUE(std::filesystem::is_empty(outside));
        updater.release();
        expect_old_version_untouched();
    }
    // A link inside the package is fine, but nothing is ever written through one: "lib" -> "."
    // followed by "lib/x" would otherwise let a later link resolve from the wrong folder.
    auto package = archive("through-link", {program[0], program[1], "symlink|vorn/lib|.", "file|vorn/lib/x|y"});
    publish_signed(package);
    ASSERT_TRUE(updater.check(setup()));
    ASSERT_TRUE(updater.download(setup(), {}));
    // lib is a link to vorn itself, so lib/x would land inside the package; it is refused all the
    // same.
    auto installed = install();
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().shown().find("passes through a link"), std::string::npos) << installed.error().shown();
}

// A signed archive with one harmless file and no bin/vorn: putting it in place would leave nothing
// to start.
TEST_F(UpdateFixture, RefusesAPackageWithoutTheProgram)
{
    publish_signed(archive("empty", {"file|vorn/README|hello"}));
    ASSERT_TRUE(updater.check(setup()));
    ASSERT_TRUE(updater.download(setup(), {}));
    auto installed = install();
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().shown().find("holds no program"), std::string::npos) << installed.error().shown();
    updater.release();
    expect_old_version_untouched();
}

// Covers two ways to drop a finished download without installing it: an explicit release, and a
// check that finds the same offer again and makes it pending afresh, with an empty folder.
TEST_F(UpdateFixture, ANewCheckOrAReleaseDropsTheDownloadedUpdate)
{
    publish_signed(good_archive());
    ASSERT_TRUE(updater.check(setup()));
    ASSERT_TRUE(updater.download(setup(), {}));
    EXPECT_FALSE(std::filesystem::is_empty(downloads));
    updater.release();
    EXPECT_TRUE(std::filesystem::is_empty(downloads));
    EXPECT_FALSE(install());

    ASSERT_TRUE(updater.check(setup()));
    ASSERT_TRUE(updater.download(setup(), {}));
    ASSERT_TRUE(updater.check(setup()));
    EXPECT_TRUE(std::filesystem::is_empty(downloads));
    EXPECT_FALSE(install()) << "the new check's update is not downloaded yet";
}

// Works mostly below the updater, on fetch_text and the address checks: the size limit, lengths
// that are not announced, error statuses, redirects, proxies, and the HTTPS and same-host rules.
TEST_F(UpdateFixture, BoundsAndAddressRules)
{
    server.serve("/big", std::string(4096, 'x'));
    auto big = fetch_text(server.url("/big"), FetchOptions {.https_only = false, .max_bytes = 1000});
    ASSERT_FALSE(big);
    EXPECT_NE(big.error().shown().find("larger than 1000 bytes"), std::string::npos) << big.error().shown();

    server.serve("/unsized", "abc", true);
    // The outer optional tells whether on_start was called, the inner one whether it was given a
    // length. The response has no length here, so the outer is set and the inner empty.
    std::optional<std::optional<uint64_t>> announced;
    auto unsized = fetch_text(server.url("/unsized"),
        FetchOptions {.https_only = false, .max_bytes = 1000, .on_start = [&](std::optional<uint64_t> length) { announced = length; }});
    ASSERT_TRUE(unsized);
    EXPECT_EQ(*unsized, "abc");
    ASSERT_TRUE(announced);
    EXPECT_FALSE(*announced);

    auto missing = fetch_text(server.url("/nothing"), FetchOptions {.https_only = false, .max_bytes = 1000});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().shown().find("HTTP status 404"), std::string::npos);

    // Redirects are followed a few times, each address checked as the first was.
    server.serve("/target", "done");
    server.redirect("/hop", "/target");
    // /first leads by a full address to /hop and from there by a bare path to /target, so both
    // forms of redirect are followed in one fetch.
    server.redirect("/first", server.url("/hop"));
    server.redirect("/away", "ftp://127.0.0.1/target");
    // Makes /loop0 lead to /loop1 and so on up to /loop6. From /loop1 that is 5 redirects, just
    // within the limit; from /loop0 it is 6, one too many.
    for (int hop = 0; hop < 6; ++hop)
        server.redirect("/loop" + std::to_string(hop), "/loop" + std::to_string(hop + 1));
    struct Case {
        char const* path;
        char const* expected;
    };
    for (auto const& [path, expected] : std::vector<Case> {{"/first", "done"}, {"/loop1", "done"},
             {"/loop0", "was redirected more than 5 times"}, {"/away", "only fetched over HTTP or HTTPS"}}) {
        server.serve("/loop6", "done");
        auto fetched = fetch_text(server.url(path), FetchOptions {.https_only = false, .max_bytes = 1000});
        auto const shown = fetched ? *fetched : fetched.error().shown();
        EXPECT_NE(shown.find(expected), std::string::npos) << path << ": " << shown;
    }

    // The proxies the environment names, as curl and git take them.
    server.serve("http://example.invalid/via-proxy", "proxied");
    struct ProxyCase {
        char const* url;
        std::optional<std::string> proxy;
        std::optional<std::string> none;
        char const* expected;
    };
    // Nothing is expected to listen on this port, so a fetch that tries to use it as proxy fails,
    // and one that succeeds has gone past the proxy.
    std::string const no_proxy_there = "http://127.0.0.1:1";
    // The .invalid name does not resolve, so the first answer has to come through the proxy, which
    // is asked for the full address. The other three fetch from the loopback server: no_proxy
    // lists it, is absent, or is a star that exempts every host.
    for (auto const& [url, proxy, none, expected] : std::vector<ProxyCase> {
             {"http://example.invalid/via-proxy", server.url(""), std::nullopt, "proxied"},
             {"/target", no_proxy_there, "localhost, 127.0.0.1", "done"},
             {"/target", no_proxy_there, std::nullopt, "failed"},
             {"/target", no_proxy_there, "*", "done"},
         }) {
        EnvVar http_proxy("http_proxy", proxy);
        EnvVar no_proxy("no_proxy", none);
        auto const address = std::string(url).starts_with("/") ? server.url(url) : std::string(url);
        auto fetched = fetch_text(address, FetchOptions {.https_only = false, .max_bytes = 1000});
        auto const shown = fetched ? *fetched : fetched.error().shown();
        EXPECT_NE(shown.find(expected), std::string::npos) << url << " through " << proxy.value_or("-") << ": " << shown;
    }

    // Release builds fetch over HTTPS only, manifest and package alike.
    auto release = setup();
    release.source.https_only = true;
    auto refused = updater.check(release);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().shown().find("only fetched over HTTPS"), std::string::npos) << refused.error().shown();
    for (auto url : {"http://example.com/x", "file:///etc/passwd", "ftp://example.com/x", "HTTPS://x"})
        EXPECT_FALSE(check_fetch_address(url, true)) << url;
    EXPECT_TRUE(check_fetch_address("https://example.com/v1/manifest.json", true));

    // The package comes over HTTPS from the manifest's own host (test builds take any address).
    auto const manifest = std::string("https://updates.example.com/v1/manifest.json");
    for (auto url : {"https://updates.example.com/v1/p.tar.gz", "https://UPDATES.example.com:443/p.tar.gz"})
        EXPECT_TRUE(check_package_address(url, manifest, true)) << url;
    // Another host, plain HTTP, the right host placed before an @, where it is a user name and not
    // the host, and no host at all.
    for (auto url : {"https://elsewhere.example.org/v1/p.tar.gz", "http://updates.example.com/v1/p.tar.gz",
             "https://updates.example.com@elsewhere.example.org/p.tar.gz", "https:///p.tar.gz"})
        EXPECT_FALSE(check_package_address(url, manifest, true)) << url;
    EXPECT_TRUE(check_package_address("http://127.0.0.1:9/p.tar.gz", manifest, false));
    // The brackets belong to an IPv6 host and are kept; the port after them is cut off.
    EXPECT_EQ(url_host("https://[::1]:8443/x"), "[::1]");
}

TEST(UpdateManifest, ReadsTheOfferForThisPlatformAndComparesVersions)
{
    auto offer = parse_update_manifest(R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/p.tar.gz","signature":"aGVsbG8="}}})", "linux-x86_64");
    ASSERT_TRUE(offer) << offer.error().shown();
    EXPECT_EQ(offer->signature, "hello");
    EXPECT_FALSE(offer->date);
    EXPECT_FALSE(offer->body);
    // Broken one step at a time: not an object, no version, no platforms, no entry for this
    // platform, no signature, and a signature that is not base64.
    for (auto text : {"[]", "{}", R"({"version":"x"})", R"({"version":"1.0.0","platforms":{}})",
             R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://h/p"}}})",
             R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://h/p","signature":"***"}}})"})
        EXPECT_FALSE(parse_update_manifest(text, "linux-x86_64")) << text;

    // Parts are compared as numbers: as text, 0.1.10 would come before 0.1.9.
    EXPECT_GT(compare_versions("0.1.10", "0.1.9").value(), 0);
    EXPECT_EQ(compare_versions("1.2", "1.2.0").value(), 0);
    EXPECT_LT(compare_versions("0.9.9", "1.0.0").value(), 0);
    // An empty text, an empty part, a fourth part, a leading letter and a negative number give no
    // result rather than a guess.
    for (auto bad : {"", "1..2", "1.2.3.4", "v1.2.3", "1.-2.3"})
        EXPECT_FALSE(compare_versions(bad, "1.0.0")) << bad;
}

// Goes through the application's commands instead of calling the updater. The source comes from
// environment variables, so the test needs a build made with VORN_UPDATE_OVERRIDE; the compiled-in
// address would be used otherwise.
TEST(UpdateCommands, CheckDownloadWithProgressAndTheCommandsAroundThem)
{
    AppFixture app;
    TempDir temp;
    LoopbackHttpServer server;
    auto keys = temp.path() / "keys";
    std::filesystem::create_directories(keys / "stage" / "vorn" / "bin");
    // Random bytes hardly compress, so the package stays near 300000 bytes. The signed comment
    // names pkg.tar.gz, the last segment of the served address, not the name package.tar.gz on
    // disk; version 99.0.0 has to be above the program's own.
    run_shell("minisign -G -W -p key.pub -s key.sec >/dev/null && head -c 300000 /dev/urandom > stage/vorn/bin/vorn"
              " && tar -C stage -czf package.tar.gz vorn && minisign -S -s key.sec -m package.tar.gz -t 'version:99.0.0 file:pkg.tar.gz' >/dev/null",
        keys);
    auto pub = file_text(keys / "key.pub");
    auto key_line = pub.substr(pub.find('\n') + 1);
    key_line = key_line.substr(0, key_line.find('\n'));
    auto package = file_text(keys / "package.tar.gz");
    server.serve("/v1/pkg.tar.gz", package);
    server.serve("/v1/manifest.json",
        dump_json(Json {{"version", "99.0.0"},
            {"platforms", {{update_platform_key(), {{"url", server.url("/v1/pkg.tar.gz")}, {"signature", base64(file_text(keys / "package.tar.gz.minisig"))}}}}}}));
    // Set before the first command: the source is read from the environment each time a setup is
    // built.
    EnvVar url("VORN_UPDATE_MANIFEST_URL", server.url("/v1/manifest.json"));
    EnvVar key("VORN_UPDATE_PUBLIC_KEY", key_line);

    EXPECT_EQ(app.call("get_app_version").value, VORN_VERSION);
    EXPECT_EQ(app.call("download_update").error_text(), "There is no update to download");

    auto checked = app.call("check_for_update");
    ASSERT_TRUE(checked.ok) << checked.error_text();
    EXPECT_EQ(checked.value, (Json {{"version", "99.0.0"}, {"date", nullptr}, {"body", nullptr}}));

    auto downloaded = app.call("download_update");
    ASSERT_TRUE(downloaded.ok) << downloaded.error_text();
    EXPECT_EQ(downloaded.value, Json(nullptr));
    auto events = app.host.events_named("update-download-progress");
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().payload, (Json {{"event", "Started"}, {"content_length", package.size()}}));
    EXPECT_EQ(events.back().payload, (Json {{"event", "Finished"}}));
    uint64_t total = 0;
    for (size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].payload["event"], "Progress");
        total += events[i].payload["chunk_length"].get<uint64_t>();
    }
    EXPECT_EQ(total, package.size());

    // The test program is no installed package: it neither backs up its folder (that would copy
    // the whole build tree) nor puts the update in place.
    auto backup = app.call("backup_current_version");
    ASSERT_FALSE(backup.ok);
    EXPECT_NE(backup.error_text().find("does not run from an installed package"), std::string::npos) << backup.error_text();
    auto installed = app.call("install_update");
    ASSERT_FALSE(installed.ok);
    EXPECT_NE(installed.error_text().find("does not run from an installed package"), std::string::npos) << installed.error_text();

    // Ending the program drops a downloaded update that was not installed, with its files.
    auto download_folders = [&] {
        // Counts in the program's own temporary folder, not the test's, because that is where
        // running_updater_setup puts downloads.
        size_t count = 0;
        for (auto const& entry : std::filesystem::directory_iterator(temp_dir()))
            count += entry.path().filename().string().starts_with("vorn-update-");
        return count;
    };
    // The refused install kept the download: the command failed before it reached the updater,
    // whose own install would have dropped it.
    EXPECT_EQ(download_folders(), 1u);
    ASSERT_TRUE(app.call("exit_app").ok);
    EXPECT_EQ(download_folders(), 0u);

    EXPECT_TRUE(app.call("release_update").ok);
    EXPECT_EQ(app.call("install_update").error_text().find("There is no downloaded update"), std::string::npos)
        << "the install folder is looked up first";

    // A restart starts the running program again (no installed package to prefer).
    ASSERT_TRUE(app.call("restart_app").ok);
    EXPECT_EQ(app.host.restarted_program(), std::filesystem::read_symlink("/proc/self/exe"));
}
