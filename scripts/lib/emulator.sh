# Running i386 Linux programs (the 32-bit Wine loader) through qemu-i386-static, registered
# with the kernel's binfmt_misc. Source it; functions only.
#
# The registration is machine-wide and slows the making of every Wine prefix on the machine
# while it stands, so it is taken only for the 32-bit stage and removed when that ends: only
# what was added here is removed.

PK_BINFMT=/proc/sys/fs/binfmt_misc
PK_I386_ENTRY="$PK_BINFMT/qemu-i386"
PK_QEMU_I386=/usr/bin/qemu-i386-static
# Magic and mask of an i386 ELF executable; F opens the emulator at registration, so it also
# serves programs started where /usr/bin is not visible.
PK_I386_RULE=':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F'

# Stands while a registration of ours does, so one left by a run that was killed is known as
# ours and removed by the next run.
PK_I386_MARKER="${PK_I386_MARKER:-/tmp/pk-qemu-i386-registered}"

PK_MOUNTED_BINFMT=0
PK_REGISTERED_I386=0
PK_EMULATOR_PROBLEM=

# pk_register_i386: 0 once i386 programs run through the emulator; else 1 with the reason in
# PK_EMULATOR_PROBLEM.
pk_register_i386() {
  if [ ! -x "$PK_QEMU_I386" ]; then
    PK_EMULATOR_PROBLEM="$PK_QEMU_I386 is not installed"
    return 1
  fi
  if [ ! -e "$PK_BINFMT/register" ]; then
    if ! mount -t binfmt_misc binfmt_misc "$PK_BINFMT" 2>/dev/null; then
      PK_EMULATOR_PROBLEM="binfmt_misc cannot be mounted at $PK_BINFMT"
      return 1
    fi
    PK_MOUNTED_BINFMT=1
  fi
  if [ -e "$PK_I386_ENTRY" ] && [ -e "$PK_I386_MARKER" ]; then
    # Left by a run of ours that was killed: taken over, and removed at the end.
    PK_REGISTERED_I386=1
  fi
  if [ -e "$PK_I386_ENTRY" ]; then
    # An existing registration is used; someone else's is left as it was.
    if ! grep -qx enabled "$PK_I386_ENTRY"; then
      PK_EMULATOR_PROBLEM="$PK_I386_ENTRY is registered but disabled"
      return 1
    fi
    return 0
  fi
  if ! printf '%s\n' "$PK_I386_RULE" 2>/dev/null > "$PK_BINFMT/register"; then
    PK_EMULATOR_PROBLEM="binfmt_misc refused the qemu-i386 registration"
    return 1
  fi
  PK_REGISTERED_I386=1
  : > "$PK_I386_MARKER"
}

# pk_unregister_i386: removes what pk_register_i386 added; safe to call more than once.
pk_unregister_i386() {
  if [ "$PK_REGISTERED_I386" = 1 ] && [ -e "$PK_I386_ENTRY" ]; then
    echo -1 > "$PK_I386_ENTRY" || echo "emulator: could not remove $PK_I386_ENTRY" >&2
  fi
  [ -e "$PK_I386_ENTRY" ] || rm -f "$PK_I386_MARKER"
  PK_REGISTERED_I386=0
  if [ "$PK_MOUNTED_BINFMT" = 1 ]; then
    umount "$PK_BINFMT" 2>/dev/null || true
  fi
  PK_MOUNTED_BINFMT=0
}

# pk_remove_stale_i386: before the x86_64 tests, removes a registration a killed run of ours
# left behind, so it cannot slow the making of their prefixes.
pk_remove_stale_i386() {
  if [ -e "$PK_I386_MARKER" ] && [ -e "$PK_I386_ENTRY" ]; then
    echo "emulator: removing the qemu-i386 registration a stopped run left"
    PK_REGISTERED_I386=1
    pk_unregister_i386
  fi
  rm -f "$PK_I386_MARKER"
}
