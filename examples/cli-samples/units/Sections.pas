unit Sections;

interface

const
  Answer = 42;

implementation

end.
