// lirovanto_reg.cpp: lirovanto-reg, the command-line editor of the registry: show a key, set
// and delete values, delete key trees, export and import REGEDIT4 text.
#include "regedit.h"
#include "registry.h"
#include "src/names.h"
#include "SafeFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace reg = lirovanto::registry;
using lirovanto::registry::detail::printable;

namespace {

// These values are promised in the usage text below and checked by the tool's tests, so scripts
// may depend on them.
constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

constexpr const char* usage_text = R"(Usage: lirovanto-reg COMMAND [ARGUMENTS]

Edits the registry of Lirovanto, a tree of keys holding named string and 32-bit values.
KEY is a backslash path such as '\Software\Far\Plugins\Lirovanto' (quote it for the shell);
a leading 'HKEY_CURRENT_USER' or 'HKCU' is allowed.

Commands:
  show [KEY]                  list the values (with their types) and the subkeys of KEY
  set KEY NAME string TEXT    write a string value (the type may also be given as REG_SZ)
  set KEY NAME dword NUMBER   write a 32-bit value: decimal, 0x-hexadecimal, or negative
                              down to -2147483648 (the type may also be given as REG_DWORD)
  delete KEY NAME             delete a value
  delete-key KEY              delete a key with all its values and subkeys
  export KEY [FILE]           write KEY and its subkeys as REGEDIT4 text to FILE or stdout
  import FILE                 apply a REGEDIT4 file ('-' for stdin): all of it or nothing
  path                        print the name of the registry file
  help, --help, --version     show this text or the version and exit

The registry file is $LIROVANTO_REGISTRY if set, else $XDG_CONFIG_HOME/lirovanto/registry.db,
else ~/.config/lirovanto/registry.db. Exit status: 0 done, 1 failed, 2 wrong usage.
)";

// Messages may quote the arguments and stored names: printable() leaves text that is already
// escaped as it is.
int usage_error(const std::string& message) {
  // The message goes through printable() but the fixed text with its line breaks does not, since
  // control characters would come out escaped.
  std::cerr << "lirovanto-reg: " << printable(message) << "\nTry 'lirovanto-reg help'.\n";
  return exit_usage;
}

int failure(const std::string& message) {
  std::cerr << "lirovanto-reg: " << printable(message) << '\n';
  return exit_failed;
}

// Accepts "HKEY_CURRENT_USER\..." and "HKCU\..." as well as a bare path.
std::string_view key_argument(std::string_view key) {
  // The character after the root name must be a backslash or the end, so HKCU\A becomes \A and
  // HKCU alone becomes an empty path, while a key called HKCUx is kept whole. The size is compared
  // first because a string_view need not end in a NUL, and strncasecmp could read past it.
  for (const std::string_view root : {"HKEY_CURRENT_USER", "HKCU"}) {
    if (key.size() >= root.size() && strncasecmp(key.data(), root.data(), root.size()) == 0 &&
        (key.size() == root.size() || key[root.size()] == '\\')) {
      return key.substr(root.size());
    }
  }
  return key;
}

// `text` for the terminal: control characters escaped (see printable), so that no stored byte
// can drive the terminal, and with `quote` also backslashes and quotes escaped and quotes
// around it.
std::string shown(std::string_view text, bool quote = true) {
  if (!quote) return printable(text);
  std::string escaped;
  // Quotes and backslashes are escaped before printable() runs. In the other order the backslash
  // that printable() adds would be doubled, and an escape byte would appear as \\x1b instead of
  // \x1b.
  for (const char c : text) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return '"' + printable(escaped) + '"';
}

std::string shown_path(std::string_view path) {
  std::string out = "HKEY_CURRENT_USER";
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (!path.empty()) {
    out += '\\';
    out += shown(path, false);
  }
  return out;
}

int show(std::string_view path) {
  reg::Key key;
  if (reg::Key::open_for_reading(path, key) != reg::Status::ok) return failure(key.error());
  std::vector<reg::Value> values;
  std::vector<std::string> subkeys;
  // Both lists are read before anything is printed, so a failure gives an error message and not
  // half a listing.
  if (key.list_values(values) != reg::Status::ok || key.list_subkeys(subkeys) != reg::Status::ok) {
    return failure(key.error());
  }
  // Closed before the output starts, so a reader of the output that stalls does not keep the key
  // open.
  key.close();
  std::cout << shown_path(path) << '\n';
  std::size_t width = 0;
  // Measured on the shown form, not the stored name, since escapes make a name longer. The widest
  // name sets the column, so the subtraction in the padding below cannot go under zero.
  for (const reg::Value& value : values) width = std::max(width, shown(value.name).size());
  for (const reg::Value& value : values) {
    const std::string name = shown(value.name);
    std::cout << "  " << name << std::string(width - name.size() + 2, ' ');
    if (value.type == reg::ValueType::string) {
      std::cout << "REG_SZ     " << shown(value.text) << '\n';
    } else {
      // Needs 11 bytes: 0x, eight digits and the closing NUL.
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(value.number));
      std::cout << "REG_DWORD  " << hex << " (" << value.number << ")\n";
    }
  }
  for (const std::string& subkey : subkeys) {
    std::cout << "  [" << shown(subkey, false) << "]\n";
  }
  return exit_ok;
}

// Accepts the whole text as a number or returns false and leaves the output untouched.
bool parse_number(std::string_view text, std::uint32_t& out) {
  // strtoll would take nothing from an empty text and return zero, and the end check below would
  // accept that.
  if (text.empty()) return false;
  const std::string copy(text);
  // strtoll sets errno when the number overflows but does not clear it on success, so an old error
  // would look like a new one.
  errno = 0;
  char* end = nullptr;
  // Decimal unless written 0x...: a leading zero is not octal here ("010" is ten).
  const std::size_t sign = copy[0] == '-' ? 1 : 0;
  // The prefix is looked for after the sign, so -0x10 is read as hexadecimal. The size check comes
  // first and keeps a text of one character, such as "-" or "0", from being indexed past its end.
  const bool hex = copy.size() > sign + 1 && copy[sign] == '0' &&
                   (copy[sign + 1] == 'x' || copy[sign + 1] == 'X');
  const long long number = std::strtoll(copy.c_str(), &end, hex ? 16 : 10);
  // The end must be the end of the text: 12abc stops after two characters and a lone minus sign
  // stops before the first, so both are refused.
  if (errno != 0 || end != copy.c_str() + copy.size()) return false;
  // The range joins signed and unsigned 32-bit numbers, which means that some pairs share a stored
  // value: -1 and 4294967295 both become 0xffffffff.
  if (number < -2147483648LL || number > 4294967295LL) return false;
  out = static_cast<std::uint32_t>(number);
  return true;
}

int set(std::string_view path, std::string_view name, std::string_view type,
        std::string_view data) {
  const bool is_string = strcasecmp(std::string(type).c_str(), "string") == 0 ||
                         strcasecmp(std::string(type).c_str(), "REG_SZ") == 0;
  const bool is_dword = strcasecmp(std::string(type).c_str(), "dword") == 0 ||
                        strcasecmp(std::string(type).c_str(), "REG_DWORD") == 0;
  std::uint32_t number = 0;
  // Type and number are checked before the registry is opened, so a mistyped command returns the
  // usage code and creates no key.
  if (!is_string && !is_dword) {
    return usage_error("unknown type '" + std::string(type) + "': use string or dword");
  }
  if (is_dword && !parse_number(data, number)) {
    return usage_error("'" + std::string(data) +
                       "' is not a 32-bit number (from -2147483648 to 4294967295)");
  }
  reg::Key key;
  if (reg::Key::open_for_writing(path, key) != reg::Status::ok) return failure(key.error());
  const reg::Status written =
      is_string ? key.write_string(name, data) : key.write_dword(name, number);
  if (written != reg::Status::ok) return failure(key.error());
  // A write that was accepted can still fail when the key is closed, so success is not reported
  // before this point.
  if (key.close() != reg::Status::ok) return failure(key.error());
  return exit_ok;
}

int delete_value(std::string_view path, std::string_view name) {
  reg::Key key;
  // Opened for reading first, so that deleting from a missing key creates nothing.
  if (reg::Key::open_for_reading(path, key) != reg::Status::ok) return failure(key.error());
  // The answer is kept because the reading key is closed before the same object is opened again
  // for writing.
  const bool present = key.has_value(name);
  key.close();
  if (!present) return failure("no value " + shown(name) + " in " + shown_path(path));
  if (reg::Key::open_for_writing(path, key) != reg::Status::ok) return failure(key.error());
  if (key.delete_value(name) != reg::Status::ok) return failure(key.error());
  if (key.close() != reg::Status::ok) return failure(key.error());
  return exit_ok;
}

int delete_key(std::string_view path) {
  std::string error;
  if (reg::delete_key_tree(path, error) != reg::Status::ok) return failure(error);
  return exit_ok;
}

// Writes `text` to `file` through lirovanto::files::saveFile (a failed write leaves the old
// file whole; another user's links and shared folders are refused); a FIFO or a terminal is
// written directly. An empty string, or the reason of the failure.
std::string write_whole_file(const char* file, const std::string& text) {
  struct stat st {};
  // Pipes and character devices have no old content to protect and must not be replaced by a
  // regular file. stat follows links, so a link to a terminal is handled here as well. When the
  // file does not exist yet, stat fails and the normal path below is taken.
  if (::stat(file, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    // Closed by hand so that an error in writing the buffered rest shows in the stream's state,
    // which the next line tests.
    out.close();
    return out ? "" : std::strerror(errno);
  }
  // The mode gives read and write access to the owner and nobody else.
  const lirovanto::files::FileOutcome saved = lirovanto::files::saveFile(file, text, 0600);
  // A refusal has its own wording and is reported before the system error, which is looked at when
  // there was no refusal.
  switch (saved.refusal) {
    case lirovanto::files::Refusal::SharedFolder:
      return "other users can replace files in its folder";
    case lirovanto::files::Refusal::ForeignLink: return "it is a symbolic link another user made";
    case lirovanto::files::Refusal::NotRegularFile: return "it is not a regular file";
    case lirovanto::files::Refusal::None: break;
  }
  return saved.error != 0 ? std::strerror(saved.error) : "";
}

int export_key(std::string_view path, const char* file) {
  std::string text;
  std::string error;
  // The text is complete before the target is touched, so a failed export leaves an existing file
  // as it was.
  if (reg::export_tree(path, text, error) != reg::Status::ok) return failure(error);
  if (file == nullptr || std::strcmp(file, "-") == 0) {
    // Without the flush, an error such as a full disk could come after the check in the next line
    // and the exit code would still say success.
    std::cout << text << std::flush;
    return std::cout ? exit_ok : failure("cannot write to the standard output");
  }
  const std::string why = write_whole_file(file, text);
  return why.empty() ? exit_ok : failure(std::string("cannot write '") + file + "': " + why);
}

// Reads all of `stream` into `out`; false on a read error.
bool read_all(std::FILE* stream, std::string& out) {
  // fread returns zero both at the end of the input and on an error, so the loop cannot tell them
  // apart; ferror does so afterwards.
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) out.append(buffer, got);
  return std::ferror(stream) == 0;
}

int import_file(const char* file) {
  std::string text;
  const bool from_stdin = std::strcmp(file, "-") == 0;
  const std::string source = from_stdin ? "(stdin)" : file;
  std::FILE* stream = from_stdin ? stdin : std::fopen(file, "rb");
  if (stream == nullptr) return failure("cannot read '" + source + "': " + std::strerror(errno));
  // The whole input is read before anything is imported, so a read error halfway cannot lead to
  // the import of a shortened text.
  const bool read = read_all(stream, text);
  // Saved because fclose may change errno before the message is made.
  const int read_errno = errno;
  if (!from_stdin) std::fclose(stream);
  if (!read) return failure("cannot read '" + source + "': " + std::strerror(read_errno));
  std::string error;
  // The error text already carries the source name, and the line for a malformed file, so just the
  // outcome for the registry is added.
  if (reg::import_text(text, source, error) != reg::Status::ok) {
    return failure(error + " (nothing was imported)");
  }
  return exit_ok;
}

int run(int argc, char** argv) {
  if (argc < 2) return usage_error("no command given");
  const std::string_view command = argv[1];
  const int count = argc - 2;  // arguments after the command
  // Valid for an index below count, which is why the commands below test count before they call
  // it. For "set K N dword 1", argc is 6, count is 4, and arg(3) is argv[5].
  auto arg = [&](int i) { return std::string_view(argv[2 + i]); };
  if (command == "help" || command == "--help" || command == "-h") {
    std::cout << usage_text;
    return exit_ok;
  }
  if (command == "--version" || command == "-V") {
    std::cout << "lirovanto-reg " LIROVANTO_VERSION_STRING "\nSQLite: " << reg::sqlite_version()
              << '\n';
    return exit_ok;
  }
  // Without an argument the root is listed.
  if (command == "show" && count <= 1) return show(key_argument(count == 1 ? arg(0) : "\\"));
  if (command == "set" && count == 4) return set(key_argument(arg(0)), arg(1), arg(2), arg(3));
  if (command == "delete" && count == 2) return delete_value(key_argument(arg(0)), arg(1));
  if (command == "delete-key" && count == 1) return delete_key(key_argument(arg(0)));
  if (command == "export" && (count == 1 || count == 2)) {
    // Passes argv[3], the same argument as arg(1), because export_key needs a C string and uses a
    // null pointer to mean standard output.
    return export_key(key_argument(arg(0)), count == 2 ? argv[3] : nullptr);
  }
  if (command == "import" && count == 1) return import_file(argv[2]);
  if (command == "path" && count == 0) {
    std::cout << printable(reg::database_path()) << '\n';
    return exit_ok;
  }
  // Reached when no command above matched with its number of arguments. A name found here was
  // therefore given the wrong number, and another name is unknown. A new command has to be added
  // to this list as well, or a wrong number of arguments would be reported as an unknown command.
  for (const char* known : {"show", "set", "delete", "delete-key", "export", "import", "path"}) {
    if (command == known)
      return usage_error("wrong number of arguments for '" + std::string(command) + "'");
  }
  return usage_error("unknown command '" + std::string(command) + "'");
}

}  // namespace

int main(int argc, char** argv) {
  // Turns exceptions from the standard library, such as a failed allocation, into a message and
  // exit code 1 instead of an abort.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}
