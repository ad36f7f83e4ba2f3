unit Basket;

interface

uses
  Classes, Money;

type
  TBasket = class
  private
    FItems: TStringList;
  public
    constructor Create;
    destructor Destroy; override;
    procedure Add(const Article: string; Cents: Integer);
    function Count: Integer;
    function Article(Index: Integer): string;
    function Price(Index: Integer): Integer;
    function Net: Integer;
  end;

implementation

constructor TBasket.Create;
begin
  inherited Create;
  FItems := TStringList.Create;
end;

destructor TBasket.Destroy;
begin
  FItems.Free;
  inherited Destroy;
end;

procedure TBasket.Add(const Article: string; Cents: Integer);
begin
  FItems.AddObject(Article, TObject(PtrInt(Cents)));
end;

function TBasket.Count: Integer;
begin
  Result := FItems.Count;
end;

function TBasket.Article(Index: Integer): string;
begin
  Result := FItems[Index];
end;

function TBasket.Price(Index: Integer): Integer;
begin
  Result := Integer(PtrInt(FItems.Objects[Index]));
end;

function TBasket.Net: Integer;
var
  I: Integer;
begin
  Result := 0;
  for I := 0 to Count - 1 do
    Inc(Result, Price(I));
end;

end.
