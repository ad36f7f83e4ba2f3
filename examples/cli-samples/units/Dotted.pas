unit Dotted;

interface

uses Shop.Tax;

implementation

end.
