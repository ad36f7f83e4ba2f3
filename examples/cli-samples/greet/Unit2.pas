unit Unit2;

interface

procedure Hello;

implementation

uses
  Unit1;

procedure Hello;
begin
  Greet;
end;

end.
