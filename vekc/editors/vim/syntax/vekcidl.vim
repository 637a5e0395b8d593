" Vim syntax file
" Language:   the IDL that vekc compiles (interfaces with an implementation section)
" Filenames:  *.idl (through ftdetect/vekcidl.vim)

if exists("b:current_syntax")
  finish
endif

syn keyword vekcidlStructure  module interface struct union enum exception typedef nextgroup=vekcidlName skipwhite
syn keyword vekcidlKeyword    const attribute readonly oneway raises context switch
syn keyword vekcidlLabel      case default
syn keyword vekcidlMode       in out inout
syn keyword vekcidlType       void short long unsigned float double char boolean octet any string sequence
syn keyword vekcidlBoolean    TRUE FALSE
syn match   vekcidlName       "\h\w*" contained

" The implementation section: its statements name modifiers.
syn keyword vekcidlImplementationKeyword implementation nextgroup=vekcidlImplementation skipwhite skipempty
syn region  vekcidlImplementation matchgroup=vekcidlDelimiter start="{" end="}" contained
      \ contains=vekcidlStatement,vekcidlModifier,vekcidlType,vekcidlComment,vekcidlLineComment,vekcidlString,vekcidlCharacter,vekcidlNumber,vekcidlPreProc,vekcidlInclude
syn keyword vekcidlStatement  releaseorder passthru contained
syn keyword vekcidlModifier   contained override init class procedure noself namelookup descriptor apply generateapply
      \ nonstatic nonstaticaccessors select migrate nodata staticdata public private abstract nolink
      \ metaclass functionprefix classprefix externalprefix majorversion minorversion classinit shadow
      \ directinitclasses align relatedclass vekallocate vekdeallocate

syn match   vekcidlNumber     "\<\d\+\(\.\d*\)\=\([eE][+-]\=\d\+\)\=\>"
syn match   vekcidlNumber     "\<0[xX]\x\+\>"
syn region  vekcidlString     start=+"+ skip=+\\\\\|\\"+ end=+"+ oneline
syn match   vekcidlCharacter  "'\(\\.\|[^'\\]\)'"

syn keyword vekcidlTodo       TODO FIXME XXX contained
syn region  vekcidlComment    start="/\*" end="\*/" contains=vekcidlTodo,@Spell
syn match   vekcidlLineComment "//.*$" contains=vekcidlTodo,@Spell

syn match   vekcidlInclude    "^\s*#\s*include\>.*$" contains=vekcidlString
syn match   vekcidlPreProc    "^\s*#\s*\(define\|undef\|if\|ifdef\|ifndef\|elif\|else\|endif\|error\|pragma\|line\)\>.*$"
      \ contains=vekcidlComment,vekcidlLineComment

hi def link vekcidlStructure             Structure
hi def link vekcidlKeyword               Keyword
hi def link vekcidlLabel                 Label
hi def link vekcidlMode                  StorageClass
hi def link vekcidlType                  Type
hi def link vekcidlBoolean               Boolean
hi def link vekcidlName                  Identifier
hi def link vekcidlImplementationKeyword Structure
hi def link vekcidlStatement             Statement
hi def link vekcidlModifier              Special
hi def link vekcidlDelimiter             Delimiter
hi def link vekcidlNumber                Number
hi def link vekcidlString                String
hi def link vekcidlCharacter             Character
hi def link vekcidlTodo                  Todo
hi def link vekcidlComment               Comment
hi def link vekcidlLineComment           Comment
hi def link vekcidlInclude               Include
hi def link vekcidlPreProc               PreProc

" The implementation section is a region: syncing looks back far enough to
" see where one begins.
syn sync minlines=500

let b:current_syntax = "vekcidl"
