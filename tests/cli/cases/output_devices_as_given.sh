# An output name that is an existing device or FIFO is used as given,
# without .pxl, and written directly: a link to /dev/null, a FIFO (held open
# here for reading; the font fits its buffer and is read back), a link to
# /dev/full (the write fails, and the link stays), and /dev/null itself, on
# the command line and at the prompt.  Nothing appears in /dev.  A name of
# no existing file, or of a regular file, is completed as before: plain
# gives plain.pxl and plain stays as it was.
tiny a.gf
brief a a.pxl
ln -s /dev/null sink
echo decoy >sink.pxl
brief a sink
mkfifo pipe
exec 3<>pipe
brief a pipe
timeout 10 head -c "$(stat -c %s a.pxl)" <&3 >from_pipe
exec 3<&-
cmp from_pipe a.pxl && echo 'the FIFO carried the font'
ln -s /dev/full full
brief a full
readlink full
LC_ALL=C ls -A /dev >dev_before
brief a /dev/null
printf 'a\n/dev/null\n' | brief
# What a fault would leave in /dev: a file beside the device, a temporary.
LC_ALL=C ls -A /dev | LC_ALL=C comm -13 dev_before - | grep -E '^(null|\.quillmark-)' | while read -r fault; do
  echo "/dev/$fault appeared"
  rm -f "/dev/$fault"
done
rm dev_before
echo old >plain
brief a plain
echo old | cmp - plain && echo decoy | cmp - sink.pxl && echo 'the decoys are intact'
