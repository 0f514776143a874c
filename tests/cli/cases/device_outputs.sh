# Device names as the output, in any case, directory or with a colon or dot:
# NUL is the null device (no file appears; "nul x" is no device name but
# the file nul x.pxl); PRN, AUX, LPT1-3 and COM1-4 cannot be opened here,
# which sends the dialogue to the input prompt, and so is CON without a
# terminal.
tiny a.gf
for out in nul NUL: Nul. sub/nul; do brief a "$out"; done
brief a 'nul x'
ls -- *' x.pxl' && rm -- 'nul x.pxl'
for out in prn aux: LPT3 dir/com4.; do brief a "$out"; done
# CON is the console, /dev/tty; in a new session without a terminal it
# cannot be opened either (drive and directory are dropped with the rest).
setsid -w bash -c "$(declare -f brief); brief a 'c:\\tmp\\con.'; brief a con"
