unit Unit2;

interface

implementation

uses
  Unit1;

end.
