" IDL files are vekc's IDL.
autocmd BufRead,BufNewFile *.idl set filetype=vekcidl
