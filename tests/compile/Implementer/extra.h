/* A header of the class implementer's own, which pass-through text of the
   tree's IDL files includes (tests/lit/header_frame/frame.idl): the compile
   test stands in for it. */
