/*
 * Builds the text of a one-shot shell installer and makes, in C++, the folder choice that the
 * script makes again for itself when it runs. The script text is a short generated head, which
 * sets the clean-up trap and carries the quoted tool path, followed by a fixed body that picks a
 * folder, checks the existing commands, installs and links. The two choosers share no code, so a
 * change to the order or to the refused folders must be made in both. If they disagree, the sudo
 * answer given here no longer fits what the script does.
 */
#include "app/launch/CommandLineToolInstallerScript.h"

#include <array>

namespace sorvane::app {

namespace {

// Everything after the head. The folder rules mirror
// chooseCommandLineToolInstallDirectory(); sudo is offered only for the one
// conventional local folder, never for whatever else PATH holds.
constexpr std::string_view kScriptBody = R"SH(path_contains() {
    case ":$PATH:" in
        *":$1:"*) return 0 ;;
        *) return 1 ;;
    esac
}

can_install_without_sudo() {
    dir=$1
    if [ -d "$dir" ]; then
        [ -w "$dir" ] && [ -x "$dir" ]
        return
    fi
    case "$dir" in
        */*) parent=${dir%/*} ;;
        *) parent=. ;;
    esac
    [ -d "$parent" ] && [ -w "$parent" ] && [ -x "$parent" ]
}

is_safe_path_dir() {
    case "$1" in
        "" | . | /bin | /sbin | /usr/bin | /usr/sbin | /System/*) return 1 ;;
        /*) return 0 ;;
        *) return 1 ;;
    esac
}

choose_install_dir() {
    for candidate in "$HOME/.local/bin" "$HOME/bin"; do
        if path_contains "$candidate" && can_install_without_sudo "$candidate"; then
            printf '%s\tfalse\n' "$candidate"
            return 0
        fi
    done

    old_ifs=$IFS
    IFS=:
    set -f
    # shellcheck disable=SC2086
    set -- $PATH
    set +f
    IFS=$old_ifs

    candidate=/usr/local/bin
    if path_contains "$candidate"; then
        if can_install_without_sudo "$candidate"; then
            printf '%s\tfalse\n' "$candidate"
        else
            printf '%s\ttrue\n' "$candidate"
        fi
        return 0
    fi

    for candidate in "$@"; do
        if is_safe_path_dir "$candidate" && can_install_without_sudo "$candidate"; then
            printf '%s\tfalse\n' "$candidate"
            return 0
        fi
    done

    case "$HOME" in
        /*)
            printf '%s\tfalse\n' "$HOME/.local/bin"
            return 0
            ;;
    esac
    return 1
}

if ! choice=$(choose_install_dir); then
    echo "Could not find a usable PATH directory for Sorvane command line tools." >&2
    exit 1
fi

tab=$(printf '\t')
install_dir=${choice%%"$tab"*}
needs_sudo=${choice#*"$tab"}
primary="$install_dir/velmora"

is_sorvane_launcher() {
    if [ ! -f "$1" ] || [ -L "$1" ]; then
        return 1
    fi
    if grep -q '^# Managed by Sorvane CLI$' "$1"; then
        return 0
    fi
    grep -qF 'exec open -b "doc.velmora"' "$1"
}

can_replace_primary() {
    if [ ! -e "$1" ] && [ ! -L "$1" ]; then
        return 0
    fi
    is_sorvane_launcher "$1"
}

can_replace_alias() {
    if [ ! -e "$1" ] && [ ! -L "$1" ]; then
        return 0
    fi
    if [ ! -L "$1" ]; then
        return 1
    fi
    target=$(readlink "$1" 2>/dev/null || true)
    [ "$target" = velmora ] || [ "$target" = "$primary" ] || [ "$target" = "$install_dir/velmora" ]
}

refuse_existing_command() {
    printf '%s\n' "Refusing to replace existing command that was not installed by Sorvane: $1" >&2
    exit 1
}

can_replace_primary "$primary" || refuse_existing_command "$primary"
for alias_name in xqv sorvane; do
    can_replace_alias "$install_dir/$alias_name" || refuse_existing_command "$install_dir/$alias_name"
done

if [ "$needs_sudo" = true ]; then
    printf '%s\n' "Installing Sorvane command line tools to $install_dir requires your password."
    sudo mkdir -p "$install_dir"
    sudo install -m 755 "$bundled_cli" "$primary"
else
    mkdir -p "$install_dir"
    install -m 755 "$bundled_cli" "$primary"
fi

for alias_name in xqv sorvane; do
    if [ "$needs_sudo" = true ]; then
        sudo ln -sfn velmora "$install_dir/$alias_name"
    else
        ln -sfn velmora "$install_dir/$alias_name"
    fi
done

echo
echo "Sorvane CLI is ready."
echo
echo "Use any of these commands:"
echo "  xqv"
echo "  velmora"
echo "  sorvane"
echo
echo "Examples:"
echo "  xqv README.md        Open a Markdown file"
echo "  xqv .                Open the current folder"
echo "  xqv docs             Browse a folder in Sorvane"
echo
echo "Tips:"
echo "  Use xqv for the shortest command."
echo "  Re-run Install CLI... after updating the app to refresh these commands."
printf '%s\n' "  Installed in: $install_dir"
echo

if command -v xqv >/dev/null 2>&1; then
    echo "Try it now: xqv ."
else
    echo "Open a new terminal window, then try: xqv ."
fi
)SH";

// Both strings are wrapped in colons so that only a whole entry matches. PATH
// "/usr/local/bin:/bin" becomes ":/usr/local/bin:/bin:", which contains ":/bin:" but not
// ":/usr/local:". The comparison is purely textual, so "/bin/" in PATH does not match "/bin".
bool pathContains(std::string_view pathVariable, std::string_view folder) {
    // Built with append: "literal" + std::string trips GCC 12's -Wrestrict.
    std::string haystack(1, ':');
    haystack.append(pathVariable).push_back(':');
    std::string needle(1, ':');
    needle.append(folder).push_back(':');
    return haystack.find(needle) != std::string::npos;
}

bool isSafePathDirectory(std::string_view folder) {
    // The empty entry and "." both mean the current folder in PATH, so they name no fixed place to
    // install to.
    static constexpr std::array<std::string_view, 6> refused{"", ".", "/bin", "/sbin", "/usr/bin", "/usr/sbin"};
    for (std::string_view entry : refused) {
        if (folder == entry) return false;
    }
    // The trailing slash limits the refusal to what lies below that folder; "/Systems/bin" is not
    // caught by it.
    if (folder.starts_with("/System/")) return false;
    // A relative entry is refused because its meaning changes with the current folder.
    return folder.starts_with('/');
}

}  // namespace

std::string shellQuoted(std::string_view text) {
    // Empty text still yields two quotes, which the shell reads as one empty word instead of
    // nothing.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so this closes the quotes, adds an
            // escaped quote and opens them again: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string commandLineToolInstallerScript(const std::filesystem::path& toolPath) {
    std::string script;
    script += "#!/bin/sh\n";
    // With -e a failed mkdir or install ends the script before the aliases are linked; with -u an
    // unset variable is an error, so the head must assign the names that the body reads.
    script += "set -eu\n";
    // Assigned before the trap, which is in single quotes and so expands the variable only at
    // exit. Cutting the last component off this path gives the folder for rmdir.
    script += "installer_path=$0\n";
    // The script lives alone in a private folder; both go when the shell exits.
    script += "trap 'rm -f \"$installer_path\"; rmdir \"${installer_path%/*}\" 2>/dev/null || true' EXIT\n";
    // Quoted so that spaces, "$" and quotes in the path stay literal. The body receives the tool
    // path only through this variable, so the line must come before it.
    script += "bundled_cli=" + shellQuoted(toolPath.string()) + "\n";
    script += "\n";
    script += kScriptBody;
    return script;
}

std::optional<CommandLineToolInstallChoice> chooseCommandLineToolInstallDirectory(
    std::string_view pathVariable, std::string_view home,
    const std::function<bool(const std::filesystem::path&)>& writable) {
    const std::string homeText(home);
    // The home folders come first because they need no password. Each must be on PATH in exactly
    // this spelling and also be writable; otherwise the next rule is tried.
    for (const std::string& candidate : {homeText + "/.local/bin", homeText + "/bin"}) {
        if (pathContains(pathVariable, candidate) && writable(candidate)) {
            return CommandLineToolInstallChoice{candidate, false};
        }
    }
    for (std::string_view candidate : {"/usr/local/bin"}) {
        if (pathContains(pathVariable, candidate)) {
            // Returns whether writable or not, so the scan below runs only when this folder is not
            // on PATH. This is the one choice that can ask for sudo: writable gives false, not
            // writable gives true.
            return CommandLineToolInstallChoice{std::string(candidate), !writable(std::string(candidate))};
        }
    }
    std::string_view rest = pathVariable;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        // For the last entry colon is npos, and substr then takes all that is left.
        const std::string_view entry = rest.substr(0, colon);
        // Entries that are refused or not writable are skipped, never offered with sudo. With
        // "/usr/bin:/opt/x/bin" the first is refused, rest becomes "/opt/x/bin", and that is
        // chosen if writable.
        if (isSafePathDirectory(entry) && writable(std::string(entry))) {
            return CommandLineToolInstallChoice{std::string(entry), false};
        }
        // Must come before the removal: npos + 1 wraps to 0, so nothing would be removed and the
        // loop would never end.
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    // The fallback is not tested with writable, and it needs no sudo because the script creates it
    // with a plain mkdir -p.
    if (home.starts_with('/')) return CommandLineToolInstallChoice{homeText + "/.local/bin", false};
    return std::nullopt;
}

}  // namespace sorvane::app
