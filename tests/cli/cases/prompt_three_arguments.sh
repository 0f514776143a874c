# Three arguments are all ignored: the input prompt at once, no message.  An
# answer that ends at the end of input without a line end is an answer.
tiny a.gf
printf 'a\nb' | brief a x y
