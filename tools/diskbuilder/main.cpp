// diskbuilder - makes the installer's distribution disks.
//
//   diskbuilder pack [--threads N] FILE        FILE -> its '$' name, packed
//   diskbuilder pack --check FILE$ ORIGINAL    expand with the installer's code, compare
//   diskbuilder build-disks [--media 1.44M] [--images] SETUP.INF SOURCE_DIR OUT_DIR
//                                              (checks the script first)
//   diskbuilder check [--json] SETUP.INF [SOURCE_DIR]
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "diskbuilder/disk_layout.h"
#include "diskbuilder/floppy_image.h"
#include "diskbuilder/lzw_pack.h"
#include "diskbuilder/script_check.h"

int main(int argc, char** argv) {
  CLI::App app{"Makes the installer's distribution disks: packs files and lays out disk folders."};
  // Exactly one subcommand is accepted, so further down the final else branch of the pack test
  // runs only for build-disks, after the script check below has passed or been forced.
  app.require_subcommand(1);

  CLI::App* pack = app.add_subcommand("pack", "Pack FILE into its '$' name, or check a packed file");
  std::string pack_file, original, out;
  bool check = false;
  pack->add_option("FILE", pack_file, "file to pack (with --check: the packed file)")->required();
  pack->add_option("ORIGINAL", original, "with --check: the file it must expand to");
  pack->add_option("-o,--output", out, "packed file (default: FILE's '$' name)");
  pack->add_flag("--check", check, "expand FILE with the installer's expander and compare with ORIGINAL");
  // Stays 0 when -j is not given, and that 0 is passed to PackHostFile unchanged; the range check
  // applies only to a value given on the command line.
  int threads = 0;
  pack->add_option("-j,--threads", threads,
                   "threads to pack on (default: one a core); the packed file is the same")
      ->check(CLI::Range(1, 64));

  CLI::App* build = app.add_subcommand("build-disks", "Lay out one folder per [disks] row of SETUP.INF");
  std::string setup_inf, source_dir, out_dir;
  build->add_option("SETUP.INF", setup_inf, "the installation script")->required()->check(CLI::ExistingFile);
  build->add_option("SOURCE_DIR", source_dir, "folder holding the package's files")
      ->required()
      ->check(CLI::ExistingDirectory);
  build->add_option("OUT_DIR", out_dir, "where DISK1, DISK2 are written")->required();
  bool force = false;
  build->add_flag("--force", force, "build even when the check finds errors");
  std::string media_name;
  bool images = false;
  // Only the five listed names are accepted, so FindMedia later is asked only for a name from this
  // list.
  build->add_option("--media", media_name, "check that every disk fits this floppy: " + diskbuilder::MediaNames())
      ->check(CLI::IsMember({"360K", "720K", "1.2M", "1.44M", "2.88M"}));
  build->add_flag("--images", images, "also write each disk as a FAT12 floppy image, OUT_DIR/DISKn.IMG "
                                      "(of --media, 1.44M by default)");

  CLI::App* check_cmd = app.add_subcommand(
      "check", "Check SETUP.INF as Setup reads it: errors (exit 1) and warnings, by line");
  std::string check_inf, check_source;
  bool json = false;
  check_cmd->add_option("SETUP.INF", check_inf, "the installation script")->required()->check(CLI::ExistingFile);
  check_cmd->add_option("SOURCE_DIR", check_source, "folder holding the package's files: also check that "
                                                    "they are there and that the sizes match")
      ->check(CLI::ExistingDirectory);
  check_cmd->add_flag("--json", json, "print the findings as one JSON object");

  CLI11_PARSE(app, argc, argv);

  std::string err;
  if (*check_cmd) {
    diskbuilder::CheckResult result = diskbuilder::CheckScript(check_inf, check_source);
    if (json)
      std::cout << diskbuilder::CheckJson(result) << "\n";
    else
      diskbuilder::PrintCheck(result, std::cout);
    // Warnings alone still exit 0; a read or desktop failure, or any finding marked error, gives
    // 1.
    return result.failure.empty() && result.Errors() == 0 ? 0 : 1;
  }
  if (*build) {
    diskbuilder::CheckResult result = diskbuilder::CheckScript(setup_inf, source_dir);
    // Findings go to stderr so that stdout carries only what BuildDisks prints.
    if (!result.findings.empty() || !result.failure.empty()) diskbuilder::PrintCheck(result, std::cerr);
    if (!result.failure.empty()) return 1;
    // --force skips only the error count; a failure to read the script or start the desktop has
    // already returned 1 above.
    if (result.Errors() > 0 && !force) {
      std::cerr << "diskbuilder: no disks built: the script has errors (--force builds them anyway)\n";
      return 1;
    }
  }
  if (*pack) {
    if (check) {
      // ORIGINAL is optional to the parser because plain packing has no use for it, so its
      // presence is enforced here with usage exit code 2.
      if (original.empty()) {
        std::cerr << "pack --check needs FILE$ and ORIGINAL\n";
        return 2;
      }
      err = diskbuilder::CheckPacked(pack_file, original);
      if (err.empty()) std::cout << pack_file << ": expands to " << original << " exactly\n";
    } else {
      if (out.empty()) out = diskbuilder::DollarName(pack_file);
      // DollarName replaces the last character with '$', so a name already ending in '$' maps to
      // itself; the same test stops an -o naming the input, which would overwrite the file being
      // packed.
      if (out == pack_file) {
        std::cerr << pack_file << " already ends in '$'\n";
        return 2;
      }
      err = diskbuilder::PackHostFile(pack_file, out, threads);
      if (err.empty()) std::cout << pack_file << " -> " << out << "\n";
    }
  } else {
    // Reached only for build-disks: pack was handled above and check has already returned.
    diskbuilder::DiskMedia media;
    // Without --media the pointer stays null.
    media.media = media_name.empty() ? nullptr : diskbuilder::FindMedia(media_name);
    media.images = images;
    err = diskbuilder::BuildDisks(setup_inf, source_dir, out_dir, std::cout, media);
  }
  // Any message from packing, checking or building ends the run with exit code 1.
  if (!err.empty()) {
    std::cerr << "diskbuilder: " << err << "\n";
    return 1;
  }
  return 0;
}
