# Sourced by the benchmark scripts: bare_pages <build folder> builds the bare WebKitGTK page
# (shared/reference/webview-prototype beside the repository's main checkout, or the folder
# VORN_PROTOTYPE_SOURCE names) into the build folder, once, in two forms, and exports their paths:
#   VORN_PROTOTYPE_BINARY          the prototype as it is (start-up is compared with it);
#   VORN_BARE_TERMINAL_BINARY      its terminal variant: a plain xterm.js page of 110x30 fed by the
#                                  prototype's own bridge ("flood" sends the fake agent's flood lines
#                                  with the program's bound of two unacknowledged 256 KiB pieces);
#   VORN_BARE_TERMINAL_ENV         the environment the program sets for WebKit without a GPU, as
#                                  NAME=value words, to start the variant with.
# A missing or failing prototype leaves the variables unset: the figures are printed without it.
bare_pages() {
  local build=$1 here common reference
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  common=$(git -C "$here" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || echo "$here/../../.git")
  reference=${VORN_PROTOTYPE_SOURCE:-"$(dirname "$common")/../shared/reference/webview-prototype"}
  [[ -d "$reference" ]] || return 0
  local plain="$build/bench-prototype" terminal="$build/bench-bare-terminal"
  if [[ ! -x "$plain/build/spike-webview" ]]; then
    rm -rf "$plain/source" && mkdir -p "$plain" && cp -r "$reference" "$plain/source" && chmod -R u+w "$plain/source"
    cmake -S "$plain/source" -B "$plain/build" -G Ninja >/dev/null && cmake --build "$plain/build" >/dev/null \
      || echo "the prototype did not build; start-up is measured without it"
  fi
  [[ -x "$plain/build/spike-webview" ]] && export VORN_PROTOTYPE_BINARY="$plain/build/spike-webview"
  # The variant is rebuilt whenever its own files change.
  local stamp
  stamp=$(cat "$here/bare_page"/* | sha1sum | cut -c1-12)
  if [[ ! -x "$terminal/build/spike-webview" || "$(cat "$terminal/stamp" 2>/dev/null)" != "$stamp" ]]; then
    rm -rf "$terminal" && mkdir -p "$terminal" && cp -r "$reference" "$terminal/source" && chmod -R u+w "$terminal/source"
    local source="$terminal/source" xterm="$here/../../web/node_modules/@xterm/xterm"
    rm -rf "$source/assets" && mkdir "$source/assets"
    cp "$here/bare_page/index.html" "$here/bare_page/terminal.js" "$source/assets/"
    cp "$xterm/lib/xterm.js" "$xterm/css/xterm.css" "$source/assets/"
    cp "$here/bare_page/resources.gresource.xml" "$source/"
    # The flood and its acknowledgement, and the one WebKit setting the program makes without a GPU.
    sed -i -e "/^void register_commands() {\$/r $here/bare_page/flood_commands.inc" \
      -e 's/^\(  webkit_settings_set_enable_write_console_messages_to_stdout(s, TRUE);\)$/\1\n  webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);/' \
      "$source/src/main.cpp"
    if grep -q 'app.worker_cmds\["flood"\]' "$source/src/main.cpp" && grep -q POLICY_NEVER "$source/src/main.cpp" &&
      cmake -S "$source" -B "$terminal/build" -G Ninja >/dev/null && cmake --build "$terminal/build" >/dev/null; then
      echo "$stamp" > "$terminal/stamp"
    else
      echo "the bare page's terminal variant did not build; the figures are printed without it"
    fi
  fi
  [[ -x "$terminal/build/spike-webview" && -f "$terminal/stamp" ]] && export VORN_BARE_TERMINAL_BINARY="$terminal/build/spike-webview"
  export VORN_BARE_TERMINAL_ENV="GDK_GL=disable WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_WEB_RENDER_DEVICE_FILE=/dev/null JSC_aggressiveHeapThresholdInMB=1000000000"
  return 0
}
