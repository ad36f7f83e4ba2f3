unit Unit1;

interface

procedure Greet;

implementation

procedure Greet;
begin
  WriteLn('Hello');
end;

end.
