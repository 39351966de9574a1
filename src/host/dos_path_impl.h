// Template part of dos_path.h.
#pragma once

namespace qv {

namespace dos_path_detail {
IoResult AppendComponents(std::string_view text, std::vector<std::string>* parts);
bool SplitDrive(std::string_view path, char current_drive, char* drive, std::string_view* rest);
}  // namespace dos_path_detail

template <typename CurrentDir>
IoResult ResolveDosPath(std::string_view path, char current_drive, CurrentDir&& current_dir,
                        DosPath* out) {
  char drive;
  std::string_view rest;
  if (!dos_path_detail::SplitDrive(path, current_drive, &drive, &rest))
    return IoResult::kPathNotFound;
  DosPath result;
  result.drive = drive;
  // Without a "\" after the drive, the drive's current directory is laid down first. A later ".."
  // may then climb through it, but never above the root: "D:DATA" with D at "\WORK" becomes
  // D:\WORK\DATA.
  if (rest.empty() || rest.front() != '\\') {
    IoResult r = dos_path_detail::AppendComponents(current_dir(drive), &result.parts);
    if (!Ok(r)) return r;
  }
  IoResult r = dos_path_detail::AppendComponents(rest, &result.parts);
  if (!Ok(r)) return r;
  *out = std::move(result);
  return IoResult::kOk;
}

}  // namespace qv
