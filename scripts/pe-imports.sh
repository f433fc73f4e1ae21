#!/usr/bin/env bash
# Checks that an unpacked Windows zip runs on a bare Windows: every program and DLL in it imports
# only DLLs that the zip holds beside its programs or that Windows itself ships.
#   scripts/pe-imports.sh FOLDER
# Prints each program's imports, and the DLLs it reaches through them; exits 1 naming each import
# that is neither in the zip nor part of Windows.
set -euo pipefail
folder=$(realpath "$1")
objdump=x86_64-w64-mingw32-objdump

# DLLs that every Windows since 10 ships in System32.
system='kernel32 user32 gdi32 advapi32 shell32 shlwapi ole32 oleaut32 comdlg32 comctl32 imm32
  winmm version uxtheme dwmapi dwrite d3d9 d3d11 dxgi opengl32 setupapi bcrypt crypt32 ws2_32
  netapi32 userenv wtsapi32 mpr msvcrt ntdll authz uiautomationcore shcore cfgmgr32
  api-ms-win-core-synch-l1-2-0 api-ms-win-core-winrt-l1-1-0 api-ms-win-core-winrt-string-l1-1-0'

imports_of() {  # a PE file: the DLLs it imports, lower case, one a line
  "$objdump" -p "$1" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z'
}

is_system() { [[ " $(echo $system) " == *" ${1%.dll} "* ]]; }

# The DLLs a program loads at start: those the zip holds, followed through their own imports.
reached_from() {
  local -A seen=()
  local queue=("$1") file dll
  while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for dll in $(imports_of "$file"); do
      [ -n "${seen[$dll]:-}" ] && continue
      seen[$dll]=1
      local local_copy
      local_copy=$(find "$folder" -maxdepth 1 -iname "$dll" | head -n 1)
      [ -n "$local_copy" ] && queue+=("$local_copy")
    done
  done
  printf '%s\n' "${!seen[@]}" | sort
}

status=0
while IFS= read -r pe; do
  name=${pe#"$folder"/}
  for dll in $(imports_of "$pe"); do
    if ! is_system "$dll" && [ -z "$(find "$folder" -maxdepth 1 -iname "$dll")" ]; then
      echo "$name imports $dll, which is neither in the zip nor part of Windows" >&2
      status=1
    fi
  done
done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)

while IFS= read -r program; do
  echo "$(basename "$program") imports: $(imports_of "$program" | tr '\n' ' ')"
  echo "  and with the zip's DLLs, loads: $(reached_from "$program" | tr '\n' ' ')"
done < <(find "$folder" -maxdepth 1 -type f -iname '*.exe' | sort)
while IFS= read -r plugin; do
  echo "${plugin#"$folder"/} imports: $(imports_of "$plugin" | tr '\n' ' ')"
done < <(find "$folder" -mindepth 2 -type f -iname '*.dll' | sort)
exit "$status"
